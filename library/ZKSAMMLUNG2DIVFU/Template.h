#pragma once
// The template formatter: numbered placeholders %1..%10, then backslash escapes.
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// Replaces %1..%10 by args[0..9] (missing or empty arguments make their placeholders vanish),
// in ten passes in ascending order; text brought in by an argument is seen by later passes.
std::string ReplacePlaceholders(std::string_view tmpl, const std::vector<std::string>& args);
// \n -> CR, \l -> LF, \t -> TAB, \h -> '"' (either case); a backslash before anything else
// gives that character; a trailing lone backslash is dropped.
std::string ExpandEscapes(std::string_view text);
// ReplacePlaceholders followed by ExpandEscapes over the whole result.
std::string FormatTemplate(std::string_view tmpl, const std::vector<std::string>& args = {});

}  // namespace zk
