// How the names the user gives become file names. Names are held whole,
// however long. "/" separates directories; there are no drive letters (a colon
// is an ordinary character), and the file system tells case apart.
#pragma once

#include <string>
#include <string_view>

namespace konvert {

// Cuts the name before the first "." of its last path component, so that a
// "." in a directory ("../x/new.pgn" gives "../x/new") never moves the files
// to another directory. A last component that begins with "." becomes empty.
void strip_extension(std::string& name);

// Upper-cases the letters a to z of the last path component of `name`.
void upper_bare_name(std::string& name);

// The database's files without their extension, as they are named from the
// name the user gave: the extension cut (strip_extension), the bare name
// upper-cased, the directory kept as written ("out/My.Base" gives "out/MY").
std::string database_stem(std::string_view name);

// Divides `name` into the directory `dir` (everything up to and including its
// last "/", kept as written) and the bare name (the rest, with a to z
// upper-cased). A name without "/" gets the absolute current directory; when
// the system cannot give it, `dir` is empty and the name is taken relative to
// the current directory.
void split_path(std::string& name, std::string& dir);

// True when creating `output` would replace or delete the file `input`:
// the same file (device and inode) where both exist, or the same name.
bool would_replace(const std::string& input, const std::string& output);

}  // namespace konvert
