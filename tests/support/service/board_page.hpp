#pragma once

#include <string>

namespace dorvan::test {

// A page about the weight of a busy board: 24 columns of 120 cards (title, tags, avatar, due
// date), 40 pictures decoded, and a script state of 200,000 task records it keeps. Once built, it
// reports {"type":"board-ready"}, emits "dorvan-stats" with a bell count that rises every 2 s, and
// reports {"type":"visibility","state":...,"wall":ms} when its visibility changes. Includes
// reporter_script().
std::string busy_board_page();

}  // namespace dorvan::test
