// The exit codes.
#include "driver/exit_status.h"

namespace konvert {

namespace {

// Turns a run_result into the number the process exits with. The named statuses map to the
// constants here, while runtime_error passes its own error number through; is_fixed_code keeps the
// two apart, so a passed-through number never equals a code that stands for another status.
constexpr int code_usage_error    = 64;
constexpr int code_refused        = 77;
constexpr int code_source_missing = 66;
constexpr int code_open_failed    = 73;
constexpr int code_io_failed      = 74;
constexpr int code_damaged        = 65;
constexpr int code_locked         = 75;
constexpr int code_unavailable    = 69;
constexpr int code_other_error    = 125;

// Has to list each constant that process_exit_code returns for a status of its own.
bool is_fixed_code(int code) {
    return code == code_usage_error || code == code_refused || code == code_source_missing
           || code == code_open_failed || code == code_io_failed || code == code_damaged
           || code == code_locked || code == code_unavailable;
}

}  // namespace

int process_exit_code(const run_result& result) {
    switch (result.status) {
        case exit_status::completed:
            return 0;
        case exit_status::usage_error:
            return code_usage_error;
        case exit_status::refused:
            return code_refused;
        case exit_status::source_missing:
            return code_source_missing;
        case exit_status::open_failed:
            return code_open_failed;
        case exit_status::io_failed:
            return code_io_failed;
        case exit_status::damaged:
            return code_damaged;
        case exit_status::locked:
            return code_locked;
        case exit_status::unavailable:
            return code_unavailable;
        case exit_status::runtime_error:
            // Error number 28 exits with 28, while 0, 74 (taken by code_io_failed) and 125 or more
            // exit with 125.
            if (result.number < 1 || result.number >= code_other_error
                || is_fixed_code(result.number))
                return code_other_error;
            return result.number;
        case exit_status::interrupted:
            // Signal 2 gives 130.
            return 128 + result.number;
    }
    // Reached only with a value outside the enumerators.
    return code_other_error;
}

}  // namespace konvert
