// The exit codes scripts rely on, and run-time error numbers that must not
// be mistaken for them.
#include "driver/exit_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace konvert {
namespace {

TEST(process_exit_code, one_distinct_code_per_way_of_ending) {
    struct code_case {
        const char* name;
        run_result result;
        int code;
    };
    const code_case cases[] = {
        {"completed", {exit_status::completed, 0}, 0},
        {"usage_error", {exit_status::usage_error, 0}, 64},
        {"refused", {exit_status::refused, 0}, 77},
        {"source_missing", {exit_status::source_missing, ENOENT}, 66},
        {"open_failed", {exit_status::open_failed, EACCES}, 73},
        {"io_failed", {exit_status::io_failed, ENOSPC}, 74},
        {"sigint", {exit_status::interrupted, SIGINT}, 130},
        {"sigterm", {exit_status::interrupted, SIGTERM}, 143},
        {"console_broken_pipe", {exit_status::runtime_error, EPIPE}, EPIPE},
        {"log_disk_full", {exit_status::runtime_error, ENOSPC}, ENOSPC},
        // Error numbers that equal a fixed code, or that the shell keeps.
        {"errno_equal_to_source_missing", {exit_status::runtime_error, 66}, 125},
        {"errno_equal_to_io_failed", {exit_status::runtime_error, 74}, 125},
        {"errno_equal_to_usage_error", {exit_status::runtime_error, 64}, 125},
        {"errno_beyond_the_free_range", {exit_status::runtime_error, 130}, 125},
        {"no_error_number", {exit_status::runtime_error, 0}, 125},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(process_exit_code(c.result), c.code);
    }
}

}  // namespace
}  // namespace konvert
