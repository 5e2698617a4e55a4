// The reference model, second step: the tokens of a line grouped into the
// segments that a layout reverses or keeps whole. Accepts every token
// sequence, also shapes that the tokenizer never makes. segment_test checks
// it by tables, fuzz_segments on any token sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "token.hpp"

namespace morvi {

// Whether a Letter of this lang belongs to the mode's own script.
bool matchesMode(SegMode mode, std::u32string_view lang);

// Punctuation between two letter runs goes to the run that is not of the
// mode's script when exactly one is, joins the left run when both are, and
// stays on its own when neither is.
std::vector<Token> attachPunct(SegMode mode, const std::vector<Token>& tokens);

// Two Letters of equal lang, or two Puncts.
bool sameKind(const Token& a, const Token& b);

// One segment per group of neighbouring tokens of the same kind.
std::vector<std::u32string> mergeRuns(const std::vector<Token>& tokens);

std::vector<std::u32string> segments(SegMode mode, const std::vector<Token>& tokens);

}  // namespace morvi
