// Told of each move the game reader plays, for work that follows a game move
// by move on the reader's own board (the driver binds the G30 encoder to it,
// which codes every move from the position before it).
#pragma once

#include "chess/board_move.h"
#include "chess/position.h"

namespace konvert {

class move_observer {
  public:
    // Half-move n (from 1) is about to be made on `pos`; the move has passed
    // the square test.
    virtual void before_move(const position& pos, const board_move& move, int n) = 0;

  protected:
    ~move_observer() = default;
};

}  // namespace konvert
