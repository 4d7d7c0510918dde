#pragma once
// The part of a child's page that shows the sentences the child missed in
// the last games: for each game its date and time, whether the reading
// check was on, and each sentence answered wrongly ("shown" against
// "chosen") or not in time. A piece of a page, without a gate of its own:
// the page that shows it has checked the teacher.
#include <cstddef>
#include <string>
#include <vector>

#include "server/store/ClassStore.h"

namespace rs {

// The number of games the piece shows.
inline constexpr std::size_t kMissedGamesShown = 5;

// The piece for these games (the latest first, as ClassStore::ChildMissed
// gives them): "No missed sentences recorded yet." when there are none.
// Every text is escaped.
std::string MissedSentencesHtml(const std::string& name, int grade, const std::vector<ClassStore::MissedGame>& games);

// The piece for the child `name` (as the log has it) in `grade` of the
// class: the last five games that have their missed sentences recorded.
// Throws StoreError as the store does.
std::string MissedSentencesHtml(ClassStore& store, long long classId, const std::string& name, int grade);

}  // namespace rs
