// Installing: the programs and their manual pages land where cmake --install
// puts them, the pages render without warnings, and they name every option
// and exit code that --help names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace konvert::test {
namespace {

// The installed program and manual page of a tool.
std::string program_of(const temp_dir& prefix, std::string_view tool) {
    std::string path = prefix / "bin/";
    path.append(tool);
    return path;
}
std::string page_of(const temp_dir& prefix, std::string_view tool) {
    std::string path = prefix / "share/man/man1/";
    path.append(tool);
    path.append(".1");
    return path;
}

// A path quoted for the shell (it holds no quote).
std::string quoted(const std::string& path) {
    std::string q = "'";
    q += path;
    q += "'";
    return q;
}

// Runs a shell command; its standard output and error, and its exit status.
int shell(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;)
        output.append(block, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new temp_dir;
        ASSERT_TRUE(prefix_->ok());
        std::string out;
        ASSERT_EQ(shell(std::string(KONVERT_CMAKE_COMMAND) + " --install "
                            + quoted(KONVERT_BINARY_DIR) + " --prefix " + quoted(prefix_->path()),
                        out),
                  0)
            << out;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    static temp_dir* prefix_;
};
temp_dir* installed::prefix_ = nullptr;

const char* const tools[] = {"konvert", "g30dump", "g30merge"};

TEST_F(installed, puts_the_programs_in_bin_and_the_pages_in_man1) {
    for (const char* tool : tools) {
        EXPECT_TRUE(file_present(program_of(*prefix_, tool))) << tool;
        EXPECT_TRUE(file_present(page_of(*prefix_, tool))) << tool;
        std::string out;
        EXPECT_EQ(shell(quoted(program_of(*prefix_, tool)) + " --version", out), 0);
    }
}

// The option words of a --help text: the words starting with "-" at the
// start of its option lines.
std::vector<std::string> help_options(const std::string& help) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < help.size()) {
        const std::size_t end   = help.find('\n', at);
        const std::string line  = help.substr(at, end - at);
        at                      = end == std::string::npos ? help.size() : end + 1;
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || first == 0 || line[first] != '-')
            continue;
        std::size_t p = first;
        while (p < line.size() && line[p] == '-') {
            const std::size_t stop = line.find_first_of(" ,=", p);
            words.push_back(line.substr(p, stop - p));
            p = line.find_first_not_of(" ,", stop == std::string::npos ? line.size() : stop);
            if (p == std::string::npos)
                break;
        }
    }
    return words;
}

// The exit codes a --help text lists behind "Exit codes:": the numbers that
// stand alone or lead a list ("0 done, 1 ...", "  64   a bad ...", "129, 130"),
// not those of a size ("2 GiB") or in brackets ("above 124)").
std::vector<std::string> help_exit_codes(const std::string& help) {
    std::vector<std::string> codes;
    const std::size_t start = help.find("Exit codes:");
    if (start == std::string::npos)
        return codes;
    const std::string text = help.substr(start + 11);
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        const bool after_break = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n';
        const bool before_word = end < text.size() && (text[end] == ' ' || text[end] == ',');
        if (after_break && before_word && text.compare(end, 4, " GiB") != 0)
            codes.push_back(text.substr(i, end - i));
        i = end;
    }
    return codes;
}

// True when `text` holds `number` with no digit on either side.
bool holds_number(const std::string& text, const std::string& number) {
    for (std::size_t at = text.find(number); at != std::string::npos;
         at             = text.find(number, at + 1)) {
        const bool digit_before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
        const std::size_t end   = at + number.size();
        const bool digit_after =
            end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));
        if (!digit_before && !digit_after)
            return true;
    }
    return false;
}

TEST_F(installed, manual_pages_render_and_name_what_help_names) {
    std::string out;
    if (shell("command -v man", out) != 0)
        GTEST_SKIP() << "man is not installed";
    for (const char* tool : tools) {
        SCOPED_TRACE(tool);
        const std::string page = page_of(*prefix_, tool);
        std::string warnings;
        ASSERT_EQ(shell("LC_ALL=C MANWIDTH=80 man --warnings -l " + quoted(page) + " >/dev/null",
                        warnings),
                  0);
        EXPECT_EQ(warnings, "");
        std::string text;
        ASSERT_EQ(shell("LC_ALL=C MANWIDTH=200 MANPAGER=cat man -l " + quoted(page), text), 0);
        EXPECT_NE(text.find("NAME"), std::string::npos);
        EXPECT_NE(text.find("EXIT STATUS"), std::string::npos);
        std::string help;
        ASSERT_EQ(shell(quoted(program_of(*prefix_, tool)) + " --help", help), 0);
        const std::vector<std::string> options = help_options(help);
        // g30merge takes no option but --help and --version.
        EXPECT_GE(options.size(), std::string_view(tool) == "g30merge" ? 0u : 5u);
        for (const std::string& option : options)
            EXPECT_NE(text.find(option), std::string::npos) << option << " is not in the page";
        for (const char* option : {"--help", "--version"})
            EXPECT_NE(text.find(option), std::string::npos) << option << " is not in the page";
        const std::vector<std::string> codes = help_exit_codes(help);
        EXPECT_GE(codes.size(), 7u);
        const std::string exit_status = text.substr(text.find("EXIT STATUS"));
        for (const std::string& code : codes)
            EXPECT_TRUE(holds_number(exit_status, code)) << "exit code " << code;
    }
}

}  // namespace
}  // namespace konvert::test
