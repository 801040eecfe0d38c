// Test helper: reads the report of omitted games back. A small reader of the
// JSON values the report uses (objects, arrays, strings, numbers, null),
// which also checks that the whole document is well-formed. Header-only.
#pragma once

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace konvert::test {

// Parses a JSON text into a tree of json_value nodes by recursive descent. read_report() starts a
// json_reader, whose value() chooses the case from the first character and calls itself for array
// items and object fields. The parsing methods share the position at_, which only moves forward: a
// false result goes straight up without restoring it, and whatever was filled in by then is to be
// thrown away. Tests walk the finished tree by key, where an absent field reads as null.
struct json_value {
    enum kind_t { null, number, string, array, object } kind = null;
    std::string text;  // a string's characters (UTF-8) or a number as written
    std::vector<json_value> items;
    std::map<std::string, json_value> fields;

    // A missing key gives a shared null value, as does a lookup in something that is not an
    // object, so lookups can be chained: v["a"]["b"] is null when "a" is absent.
    const json_value& operator[](const std::string& key) const {
        static const json_value none;
        const auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
    // Gives -1 for anything but a number, which looks the same as a stored -1. Conversion stops at
    // a decimal point, so "2.5" gives 2.
    std::int64_t as_int() const { return kind == number ? std::stoll(text) : -1; }
    bool is_null() const { return kind == null; }
};

class json_reader {
  public:
    explicit json_reader(const std::string& text) : s_(text) {}

    // False when the text is not one well-formed value (with blanks around).
    bool read(json_value& out) {
        skip();
        if (!value(out))
            return false;
        skip();
        return at_ == s_.size();
    }

  private:
    // The cast matters because isspace is undefined for negative char values, which UTF-8 bytes
    // can be.
    void skip() {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_])))
            ++at_;
    }
    // Near the end of the text compare() sees a shorter piece, so a cut "nul" is simply unequal.
    bool literal(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0)
            return false;
        at_ += w.size();
        return true;
    }
    // Expects at_ on the opening quote and leaves it just behind the closing one; `out` receives
    // the unescaped characters.
    bool string_value(std::string& out) {
        if (at_ >= s_.size() || s_[at_] != '"')
            return false;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (++at_ >= s_.size())
                    return false;
                const char e = s_[at_];
                if (e == 'u') {
                    if (at_ + 4 >= s_.size())
                        return false;
                    const unsigned code = std::stoul(s_.substr(at_ + 1, 4), nullptr, 16);
                    if (code >= 0x80)
                        return false;  // the report escapes only control characters
                    out.push_back(static_cast<char>(code));
                    at_ += 5;
                    continue;
                }
                // Only escapes that stand for themselves pass, so the character can be stored
                // unchanged; a short form such as \n fails the read.
                if (e != '"' && e != '\\' && e != '/')
                    return false;
                out.push_back(e);
                ++at_;
                continue;
            }
            // UTF-8: a lead byte and its continuation bytes.
            int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
            // Stray continuation bytes and four-byte sequences end here. For C3 A9, the lead byte
            // gives more = 1 and both bytes are copied.
            if (more < 0)
                return false;
            out.push_back(s_[at_++]);
            for (; more > 0; --more) {
                if (at_ >= s_.size() || (static_cast<unsigned char>(s_[at_]) & 0xC0) != 0x80)
                    return false;
                out.push_back(s_[at_++]);
            }
        }
        // The loop stops at a quote or at the end of the text; the latter means an unterminated
        // string.
        if (at_ >= s_.size())
            return false;
        ++at_;
        return true;
    }
    bool value(json_value& out) {
        if (at_ >= s_.size())
            return false;
        const char c = s_[at_];
        if (c == 'n') {
            out.kind = json_value::null;
            return literal("null");
        }
        if (c == '"') {
            out.kind = json_value::string;
            return string_value(out.text);
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            out.kind = json_value::number;
            // Exponents are not taken: "1e5" stops before the 'e', and the caller then fails on
            // the rest.
            while (at_ < s_.size()
                   && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-'
                       || s_[at_] == '.'))
                out.text.push_back(s_[at_++]);
            return true;
        }
        if (c == '[') {
            out.kind = json_value::array;
            ++at_;
            skip();
            // The empty array needs its own case, since the loop below demands a value each time
            // round. For the same reason "[1,]" fails.
            if (at_ < s_.size() && s_[at_] == ']')
                return ++at_, true;
            for (;;) {
                out.items.emplace_back();
                skip();
                if (!value(out.items.back()))
                    return false;
                skip();
                if (at_ < s_.size() && s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < s_.size() && s_[at_++] == ']';
            }
        }
        if (c == '{') {
            out.kind = json_value::object;
            ++at_;
            skip();
            if (at_ < s_.size() && s_[at_] == '}')
                return ++at_, true;
            for (;;) {
                skip();
                std::string key;
                if (!string_value(key))
                    return false;
                skip();
                if (at_ >= s_.size() || s_[at_++] != ':')
                    return false;
                skip();
                // A repeated key is an error. The count has to come first, because fields[key]
                // creates the entry.
                if (out.fields.count(key) != 0 || !value(out.fields[key]))
                    return false;
                skip();
                if (at_ < s_.size() && s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < s_.size() && s_[at_++] == '}';
            }
        }
        return false;
    }

    // The text is referenced, not copied, so it must outlive the reader.
    const std::string& s_;
    std::size_t at_ = 0;
};

// The report as a value; its kind is null when the text is not well-formed.
inline json_value read_report(const std::string& text) {
    json_value v;
    // On failure a fresh value is returned, so no half-filled tree reaches the test.
    if (!json_reader(text).read(v))
        return {};
    return v;
}

}  // namespace konvert::test
