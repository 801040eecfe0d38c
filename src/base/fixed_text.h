// Fixed-capacity, length-prefixed byte texts: every text of the program has a
// maximum, and a longer value keeps its first N characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace konvert {

template <std::size_t N>
class fixed_text {
    static_assert(N >= 1 && N <= 255, "the length is one byte");

  public:
    static constexpr std::size_t capacity = N;

    constexpr fixed_text() = default;
    fixed_text(std::string_view s) { assign(s); }  // NOLINT: texts convert freely

    void assign(std::string_view s) {
        const std::size_t n = s.size() < N ? s.size() : N;
        if (n != 0)
            std::memcpy(data_, s.data(), n);
        len_ = static_cast<std::uint8_t>(n);
    }
    fixed_text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }

    // Copies the N characters at `s`, all of which must be readable, and keeps
    // the first n of them (N when n is larger): one copy of a fixed length,
    // for a text read from a buffer with room behind its end.
    void assign_padded(const char* s, std::size_t n) {
        std::memcpy(data_, s, N);
        len_ = static_cast<std::uint8_t>(n < N ? n : N);
    }

    // A character past the capacity is dropped: the value keeps its first N characters.
    void push_back(char c) {
        if (len_ < N)
            data_[len_++] = c;
    }
    void append(std::string_view s) {
        std::size_t n = N - len_;
        if (s.size() < n)
            n = s.size();
        if (n != 0)
            std::memcpy(data_ + len_, s.data(), n);
        len_ = static_cast<std::uint8_t>(len_ + n);
    }
    void clear() { len_ = 0; }
    void pop_back() {
        if (len_ != 0)
            --len_;
    }
    // Removes the first n characters (all of them when n exceeds the length).
    void erase_front(std::size_t n) {
        const std::size_t len = len_ < N ? len_ : N;  // tells the optimiser the bound
        if (n >= len) {
            len_ = 0;
            return;
        }
        const std::size_t rest = len - n;
        for (std::size_t i = 0; i < rest; ++i)
            data_[i] = data_[i + n];
        len_ = static_cast<std::uint8_t>(rest);
    }
    // Takes the first n characters held (N when n is larger) as the text:
    // for characters written in place through data().
    void set_size(std::size_t n) { len_ = static_cast<std::uint8_t>(n < N ? n : N); }
    // Keeps at most the first n characters.
    void truncate(std::size_t n) {
        if (n < len_)
            len_ = static_cast<std::uint8_t>(n);
    }

    std::size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    bool full() const { return len_ == N; }
    const char* data() const { return data_; }
    char* data() { return data_; }
    char operator[](std::size_t i) const { return data_[i]; }
    char& operator[](std::size_t i) { return data_[i]; }
    char front() const { return data_[0]; }
    char back() const { return data_[len_ - 1]; }
    std::string_view view() const { return {data_, len_}; }
    operator std::string_view() const { return view(); }  // NOLINT

    friend bool operator==(const fixed_text& a, const fixed_text& b) {
        return a.view() == b.view();
    }
    friend bool operator==(const fixed_text& a, std::string_view b) { return a.view() == b; }

  private:
    std::uint8_t len_ = 0;
    char data_[N]     = {};
};

using text255   = fixed_text<255>;
using move_text = fixed_text<10>;  // a move as the parser or the board records it

static_assert(std::is_trivially_copyable_v<move_text>);
static_assert(sizeof(move_text) == 11);

}  // namespace konvert
