#pragma once
// The text cursor's blink, for the back ends that draw the cursor
// themselves: it shows at once wherever it moves to or when it comes back,
// then changes every half period, so a back end wakes only when it changes.
#include "console/TextScreen.h"
#include "console/Time.h"

namespace rs {

class CursorBlink {
 public:
  // A desktop caret's pace: a PC's faster blink would cost an idle prompt
  // more wake-ups than its picture is worth.
  static constexpr Time kHalf = 530'000'000;

  // The screen is presented at `now`: a cursor that moved, came back or
  // went away starts showing afresh.
  void Follow(const TextScreen& screen, Time now) {
    if (screen.CursorRow() == row_ && screen.CursorColumn() == column_ && screen.CursorVisible() == visible_)
      return;
    row_ = screen.CursorRow();
    column_ = screen.CursorColumn();
    visible_ = screen.CursorVisible();
    on_ = true;
    next_ = now + kHalf;
  }
  bool On() const { return on_; }
  bool Visible() const { return visible_; }
  // When the cursor changes next.
  Time Next() const { return next_; }
  // True when the change is due by `now` (a wait that ends up to `early`
  // before it counts as on time): the cursor then has changed.
  bool Advance(Time now, Time early = 0) {
    if (now + early < next_) return false;
    on_ = !on_;
    while (next_ <= now + early) next_ += kHalf;
    return true;
  }

 private:
  int row_ = 0;
  int column_ = 0;
  bool visible_ = false;
  bool on_ = true;
  Time next_ = 0;
};

}  // namespace rs
