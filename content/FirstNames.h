#pragma once
// A short list of common first names, kept for the content checker: a
// phrase that holds one of them can hold a child's own name. Names from
// classrooms anywhere English is spoken, not only one country's.
#include <string_view>

namespace rs {

enum class FirstNameUse {
  kNotAName,     // not on the list
  kNameOnly,     // MAX, LILY, JO: a name and nothing else in a phrase
  kAlsoAWord,    // ROSE, MAY, JUNE, ROBIN: a name and an everyday word
};

// How a word of a phrase (in capitals; a final "'S" is dropped) stands on
// the list.
FirstNameUse FirstNameUseOf(std::string_view word);

}  // namespace rs
