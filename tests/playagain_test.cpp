// The play-again menu: its screen, the refused keys, the three choices and
// the hot keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "content/PhraseBank.h"
#include "content/SignIn.h"
#include "game/PlayAgainMenu.h"

namespace rs {
namespace {

using test::Outcome;
using test::VirtualGame;

// A fresh high-score file: the same five entries for every grade.
std::string FreshHighScores() {
  const char* names[] = {"WORST", "FOURTH", "THIRD", "SECOND", "BEST"};
  std::string out;
  // Each grade's entries run from worst to best, 600 + 100 * s: WORST has 600, FOURTH 700, THIRD
  // 800, SECOND 900 and BEST 1000. The scores the tests pick depend on these steps.
  for (int g = 1; g <= 6; ++g)
    for (int s = 0; s < 5; ++s) out += std::string(names[s]) + "\r\n " + std::to_string(600 + 100 * s) + " \r\n";
  // Byte 1A is the DOS end-of-file mark and comes once, after the sixth grade.
  return out + "\x1A";
}

// A player at the end of a game, in a folder with a fresh HIGH.DAT.
struct FinishedGame : VirtualGame {
  // The default of 300 lies under the lowest entry, 600, so it cannot rank. Tests that need a
  // ranking pass 850, which falls between 800 and 900 and so comes third.
  explicit FinishedGame(float score = 300.0f) {
    StartUpState();
    folder.Write("HIGH.DAT", FreshHighScores());
    GameState& s = st();
    s.PlayerName = "ZOE";
    s.Grade = 3;
    s.GradeCount = 6;
    s.Wpm = 90;
    s.Score = score;
    s.SentenceNumber = 15;
    s.SentencesRead = 15;
    s.CorrectAnswers = 11;
    s.WpmTotal = 1200;
    s.GameInProgress = true;
  }
  // The outcome tells how the menu was left: kScriptEnded when it wants a key and none is typed,
  // kTransfer when it hands on to another entry.
  Outcome Menu() { return Run([&] { PlayAgainMenu(game); }); }
  // RowText takes its last column inclusively, hence the -1: 33 characters from column 3 end at
  // column 35.
  std::string Text(int row, int column, std::size_t length) const {
    return vc.Screen().RowText(row, column, column + static_cast<int>(length) - 1);
  }
};

const std::string kMessage = "CHOICE MUST BE BETWEEN 1 AND 3...";

TEST(PlayAgainMenu, ScreenAndCursor) {
  FinishedGame vg;
  EXPECT_EQ(vg.Menu().kind, Outcome::kScriptEnded);  // waiting for a key
  const TextScreen& screen = vg.vc.Screen();
  EXPECT_EQ(vg.st().FrameColour, 5);
  EXPECT_EQ(screen.At(1, 2).background, 5);
  struct Line {
    int row, column;
    std::string text;
  };
  const Line lines[] = {{5, 3, "CHOOSE WHAT YOU WANT TO DO NOW..."},
                        {8, 10, "1....PLAY AGAIN--"},
                        {9, 15, "SAME GRADE, SAME PERSON"},
                        {11, 10, "2....PLAY AGAIN--"},
                        {12, 15, "CHANGE GRADE OR PERSON"},
                        {14, 10, "3....END PLAY"}};
  for (const auto& l : lines) {
    // The whole inside of the frame, columns 3 to 38, is compared, so stray characters beside the
    // text fail too. A text at column 10 starts at index 7 of these 36.
    std::string row(36, ' ');
    row.replace(static_cast<std::size_t>(l.column - 3), l.text.size(), l.text);
    EXPECT_EQ(screen.RowText(l.row, 3, 38), row) << "row " << l.row;
    EXPECT_EQ(screen.At(l.row, l.column), (Cell{static_cast<unsigned char>(l.text[0]), 7, 0}));
  }
  // Row 18 is where the refusal message appears; it must be blank until a key has been refused.
  EXPECT_EQ(screen.RowText(18, 3, 38), std::string(36, ' '));
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorRow(), 5);
  // The question starts at column 3 and is 33 characters long, so the cursor waits right behind it
  // at 36.
  EXPECT_EQ(screen.CursorColumn(), 36);
}

TEST(PlayAgainMenu, RefusedKeysBringTheMessageAndTheErrorTone) {
  // Digits just outside 1 to 3, letters in both cases and keys that type no digit are all refused
  // alike.
  const std::vector<std::string> refused = {"0", "4", "5", "6", "7", "8", "9", "a", "Q",
                                            keys::kSpace, keys::kEnter, keys::kUp, keys::kDown,
                                            keys::kLeft, keys::kRight, keys::kF1};
  for (const auto& key : refused) {
    SCOPED_TRACE(testing::Message() << "key code " << static_cast<int>(static_cast<unsigned char>(key[0])));
    FinishedGame vg;
    vg.vc.Type(key);
    // Cleared after the typing and before the menu runs, so that the tones counted below come from
    // the menu alone.
    vg.vc.ClearSoundLog();
    EXPECT_EQ(vg.Menu().kind, Outcome::kScriptEnded);  // waits again
    EXPECT_EQ(vg.Text(18, 4, kMessage.size()), kMessage);
    EXPECT_EQ(test::CountTones(vg.vc.SoundLog(), 250), 1);
    EXPECT_EQ(test::CountTones(vg.vc.SoundLog(), 2000), 1);  // the key's click
    // The refused key leaves nothing at the place of entry, and the cursor is back there for the
    // next one.
    EXPECT_EQ(vg.Text(5, 36, 2), "  ");
    EXPECT_TRUE(vg.vc.Screen().CursorVisible());
    EXPECT_EQ(vg.vc.Screen().CursorRow(), 5);
    EXPECT_EQ(vg.vc.Screen().CursorColumn(), 36);
    // A refused key must not pass for one of the hot keys, which the flags would report to later
    // screens.
    EXPECT_FALSE(vg.st().MenuKeyPressed || vg.st().QuitKeyPressed);
  }
}

TEST(PlayAgainMenu, TheFirstValidKeyIsTheChoice) {
  FinishedGame vg;
  // 0, x and 9 are refused with one error tone each, 1 is taken, and the 3 stays unread. That
  // gives the three tones and the one key left below.
  for (const char* key : {"0", "x", "9", "1", "3"}) vg.vc.Type(key);
  vg.vc.ClearSoundLog();
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kStartRound);
  EXPECT_EQ(vg.st().MenuChoice, 1);
  EXPECT_EQ(vg.vc.KeysLeft(), 1u);
  EXPECT_EQ(test::CountTones(vg.vc.SoundLog(), 250), 3);
}

TEST(PlayAgainMenu, ChoiceOnePlaysOnAsTheSamePlayer) {
  FinishedGame vg;
  vg.vc.Type("1");
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kStartRound);
  // A new red frame, nothing offered to the table.
  EXPECT_EQ(vg.st().FrameColour, 4);
  EXPECT_EQ(vg.vc.Screen().At(1, 2).background, 4);
  EXPECT_EQ(vg.vc.Screen().RowText(5, 3, 38), std::string(36, ' '));
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), FreshHighScores());
  EXPECT_EQ(vg.st().PlayerName, "ZOE");
  EXPECT_EQ(vg.st().Grade, 3);
  EXPECT_EQ(vg.st().Wpm, 90);
  EXPECT_EQ(vg.st().Score, 300.0f);
}

TEST(PlayAgainMenu, ChoiceOneStartsTheNextGameWithSpeedAndScore) {
  FinishedGame vg;
  vg.folder.CopyShippedData();
  // The order matters: the shipped data has a HIGH.DAT of its own, which the fresh one must
  // replace.
  vg.folder.Write("HIGH.DAT", FreshHighScores());
  SelectGradeFiles(vg.game, 3);
  ASSERT_EQ(vg.Run([&] { LoadPhraseBank(vg.game); }).kind, Outcome::kReturned);
  vg.vc.Type("1");
  ASSERT_EQ(vg.Menu().to, Entry::kStartRound);
  // The round runs until the first sentence's showing has begun.
  vg.vc.SetTimeLimit(500 * test::kMs);
  EXPECT_EQ(vg.RunFrom(Entry::kStartRound).kind, Outcome::kScriptEnded);
  EXPECT_EQ(vg.vc.Screen().RowText(23, 16, 37), "SCORE: 300    WPM: 90 ");
  // Speed and score carry over, as the line on the screen shows, while the counts start anew: the
  // sentence number goes from 15 to 1 and the totals to 0.
  EXPECT_EQ(vg.st().SentenceNumber, 1);
  EXPECT_EQ(vg.st().CorrectAnswers, 0);
  EXPECT_EQ(vg.st().SentencesRead, 0);
  EXPECT_EQ(vg.st().WpmTotal, 0);
}

TEST(PlayAgainMenu, ChoiceTwoOffersTheScoreBeforeANewSignIn) {
  FinishedGame vg(850.0f);
  vg.vc.Type("2");
  // The score ranks, so an announcement follows and waits for a key; the space leaves it.
  vg.vc.Type(keys::kSpace);
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kStartNewGame);
  EXPECT_EQ(vg.st().FrameColour, 4);
  EXPECT_EQ(vg.st().CandidateName, "ZOE");
  EXPECT_EQ(vg.st().CandidateScore, 850.0f);
  EXPECT_EQ(vg.st().CandidateGrade, 3.0f);
  EXPECT_EQ(vg.Text(6, 3, 33), "IS THE THIRD HIGHEST SCORE EVER!!");
  // An entry is the name on one line and the score between blanks on the next, the form
  // FreshHighScores writes.
  EXPECT_NE(vg.folder.Read("HIGH.DAT").find("ZOE\r\n 850 \r\n"), std::string::npos);
}

TEST(PlayAgainMenu, ChoiceTwoWithAScoreBelowTheTableShowsNothingMore) {
  FinishedGame vg(300.0f);
  // One key is enough here: 300 ranks nowhere, so no announcement waits for a second.
  vg.vc.Type("2");
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.to, Entry::kStartNewGame);
  EXPECT_EQ(vg.Text(5, 3, 33), "CHOOSE WHAT YOU WANT TO DO NOW...");  // still the menu
  EXPECT_EQ(vg.st().FrameColour, 4);
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), FreshHighScores());
}

TEST(PlayAgainMenu, HotKeyDuringTheRankingWaitIsLeftToTheNewSignIn) {
  FinishedGame vg(850.0f);
  vg.vc.Type("2");
  vg.vc.Type(keys::kCtrlA);
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kStartNewGame);
  // The hot key ends the wait but does not change where the menu goes; its flag stays set for the
  // sign-in to find.
  EXPECT_TRUE(vg.st().MenuKeyPressed);
}

TEST(PlayAgainMenu, ChoiceThreeAndCtrlCEndTheProgramAfterTheRanking) {
  // The key 3 and Ctrl-C must take the same path, ranking included, so both run through the same
  // checks.
  for (const std::string& key : {std::string("3"), keys::kCtrlC.String()}) {
    FinishedGame vg(850.0f);
    vg.vc.Type(key);
    vg.vc.Type(keys::kSpace);  // leaves the announcement
    const Outcome handed = vg.Menu();
    EXPECT_EQ(handed.kind, Outcome::kTransfer);  // handed on, as every screen does
    EXPECT_EQ(handed.to, Entry::kLeaveProgram);
    // The menu only names the next entry; running that entry is what ends the program, with status
    // 0 and the screen back at 80 columns.
    const Outcome out = vg.RunFrom(Entry::kLeaveProgram);
    EXPECT_EQ(out.kind, Outcome::kProgramEnd);
    EXPECT_EQ(out.status, 0);
    // No key left shows that the announcement did wait and took the space.
    EXPECT_EQ(vg.vc.KeysLeft(), 0u);
    EXPECT_EQ(vg.vc.Screen().Width(), 80);
    EXPECT_NE(vg.folder.Read("HIGH.DAT").find("ZOE\r\n 850 \r\n"), std::string::npos);
  }
}

TEST(PlayAgainMenu, CtrlAGoesToTheMainMenuWithoutRanking) {
  // 850 would rank third, so an unchanged file below proves that the ranking was skipped and not
  // merely failed.
  FinishedGame vg(850.0f);
  vg.vc.Type(keys::kCtrlA);
  const Outcome out = vg.Menu();
  EXPECT_EQ(out.kind, Outcome::kTransfer);
  EXPECT_EQ(out.to, Entry::kMainMenu);
  EXPECT_EQ(vg.folder.Read("HIGH.DAT"), FreshHighScores());
}

}  // namespace
}  // namespace rs
