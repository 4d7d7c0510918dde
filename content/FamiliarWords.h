#pragma once
// Words a child of the first grades reads by sight, for the Spache
// readability of grades 1 to 3. The list is this program's own: the Dolch
// sight words, the Dolch nouns, the most frequent words of early readers
// and the everyday nouns of a first-grade classroom. It stands in for the
// published Spache list, which it approximates and does not reproduce.
#include <string_view>

namespace rs {

// True when the word (capitals; a final full stop and "'S" are dropped) is
// on the list, or is a familiar word with a regular ending: -S, -ES, -IES,
// -ED or -ING (with the doubled last letter or the dropped E that the
// ending asks for).
bool IsFamiliarWord(std::string_view word);

}  // namespace rs
