#pragma once
// The small piece of JSON the update history needs: one object per line whose
// values are strings, numbers, or one level of arrays of such objects. The
// reader takes exactly what the writer produces (no blanks between tokens, no
// true/false/null, no nesting beyond that) and refuses everything else, so a
// line that reads is one this program could have written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history::json {

struct Member;
/// Members in the order of the line. (A struct, not a pair: a pair cannot be
/// formed while the value it holds is still being declared.)
using Object = std::vector<Member>;

struct Value {
  enum class Kind { String, Number, Array };
  Kind kind = Kind::String;
  std::string text;           ///< the string's content, or the number as written
  std::vector<Object> items;  ///< the array's objects
};

struct Member {
  std::string key;
  Value value;
};

/// Reads one line. Nothing, with the reason in `error`, when it is not an
/// object as the writer makes it.
std::optional<Object> ParseObject(std::string_view line, std::string& error);

}  // namespace history::json
