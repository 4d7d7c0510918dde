// The familiar word list and the regular endings that keep a word familiar.
#include "content/FamiliarWords.h"

#include <string>
#include <unordered_set>

namespace rs {

namespace {

// The Dolch sight words (pre-primer to third grade).
constexpr std::string_view kSightWords = R"(
A AND AWAY BIG BLUE CAN COME DOWN FIND FOR FUNNY GO HELP HERE I IN IS IT JUMP
LITTLE LOOK MAKE ME MY NOT ONE PLAY RED RUN SAID SEE THE THREE TO TWO UP WE
WHERE YELLOW YOU
ALL AM ARE AT ATE BE BLACK BROWN BUT CAME DID DO EAT FOUR GET GOOD HAVE HE INTO
LIKE MUST NEW NO NOW ON OUR OUT PLEASE PRETTY RAN RIDE SAW SAY SHE SO SOON THAT
THERE THEY THIS TOO UNDER WANT WAS WELL WENT WHAT WHITE WHO WILL WITH YES
AFTER AGAIN AN ANY AS ASK BY COULD EVERY FLY FROM GIVE GOING HAD HAS HER HIM HIS
HOW JUST KNOW LET LIVE MAY OF OLD ONCE OPEN OVER PUT ROUND SOME STOP TAKE THANK
THEM THEN THINK WALK WERE WHEN
ALWAYS AROUND BECAUSE BEEN BEFORE BEST BOTH BUY CALL COLD DOES DON'T FAST FIRST
FIVE FOUND GAVE GOES GREEN ITS MADE MANY OFF OR PULL READ RIGHT SING SIT SLEEP
TELL THEIR THESE THOSE UPON US USE VERY WASH WHICH WHY WISH WORK WOULD WRITE
YOUR
ABOUT BETTER BRING CARRY CLEAN CUT DONE DRAW DRINK EIGHT FALL FAR FULL GOT GROW
HOLD HOT HURT IF KEEP KIND LAUGH LIGHT LONG MUCH MYSELF NEVER ONLY OWN PICK
SEVEN SHALL SHOW SIX SMALL START TEN TODAY TOGETHER TRY WARM
)";

// The Dolch nouns.
constexpr std::string_view kSightNouns = R"(
APPLE BABY BACK BALL BEAR BED BELL BIRD BIRTHDAY BOAT BOX BOY BREAD BROTHER CAKE
CAR CAT CHAIR CHICKEN CHILDREN COAT CORN COW DAY DOG DOLL DOOR DUCK EGG EYE
FARM FARMER FATHER FEET FIRE FISH FLOOR FLOWER GAME GARDEN GIRL GOODBYE GRASS
GROUND HAND HEAD HILL HOME HORSE HOUSE KITTY LEG LETTER MAN MEN MILK MONEY
MORNING MOTHER NAME NEST NIGHT PAPER PARTY PICTURE PIG RABBIT RAIN RING ROBIN
SCHOOL SEED SHEEP SHOE SISTER SNOW SONG SQUIRREL STICK STREET SUN TABLE THING
TIME TOP TOY TREE WATCH WATER WAY WIND WINDOW WOOD
)";

// Other frequent words of early readers.
constexpr std::string_view kEarlyWords = R"(
EACH OTHER THAN PEOPLE WORD NUMBER PART SOUND PLACE YEAR MOST THROUGH GREAT
LINE SAME FOLLOW ALSO END ANOTHER SUCH TURN HERE NEED LAND MOVE CHANGE AIR
ANIMAL POINT PAGE ANSWER STILL LEARN SHOULD WORLD HIGH NEAR ADD FOOD BETWEEN
BELOW COUNTRY PLANT LAST EARTH OPEN SEEM NEXT HARD BEGIN STORY SAW LEFT FEW
WHILE CLOSE SOMETHING OFTEN FAMILY BODY MUSIC COLOR STAND QUESTION FISH AREA
MARK HORSE ROOM FRIEND PLAY SPELL BIG OFF HOME DAD MOM MUM MOMMY DADDY GRANDMA
GRANDPA AUNT UNCLE COUSIN TEACHER KID KIDS LADY BEE BUG ANT FROG HEN PET PUP
PUPPY KITTEN FOX OWL DUCK GOAT MOUSE LION TIGER BEAR ZOO HAT CAP BAG BUS VAN
BIKE KITE CUP MAT RUG PAN POT FAN NET BAT PEN MAP BOOK DESK JAM CAKE PIE
SOUP RICE MILK JUICE TEA BED LOG ROCK SAND POND LAKE SEA SHIP PARK SHOP HILL
PATH ROAD YARD GATE WALL ROOM STAR MOON SKY LEAF LEAVES TREE NUT SOCK SOCKS
DRESS BOOT BOOTS HAT FACE NOSE EAR ARM LEG TOE TEETH FOOT HAIR BOX BALL DRUM
TRAIN PLANE TRUCK DOLLS BLOCK BLOCKS SWING SLIDE GAME PUZZLE CAKE TOY
CLASS CLASSROOM BEACH SHELL WAVE KING QUEEN CLOWN FARM BARN PICNIC SNACK
LUNCH DINNER BREAKFAST SUPPER BATH HUG SMILE HOP SKIP HIDE SEEK KICK CATCH
THROW CLAP WAVE SWIM DIG SIT STAND SPIN ROLL HIDE FEED PET PAINT COLOR
COOK BAKE FIX MIX PLAN RACE RIDE DANCE SHARE WAIT HUM SHOUT YELL PUSH TAP
BIG SMALL TALL SHORT FAT THIN WET DRY HOT SOFT HARD HAPPY SAD GLAD SILLY FUN
FUNNY NICE BIG LITTLE PINK PURPLE ORANGE GRAY GREY GOLD DARK LATE EARLY
UP DOWN OVER UNDER NEAR BEHIND TOP INSIDE OUTSIDE ALONG DOWNSTAIRS UPSTAIRS
)";

// The three lists as one set, built on the first call and kept for the rest of the run. Only list
// members can stand in the set, and lookups are exact, so the lists must stay in capitals.
const std::unordered_set<std::string>& Words() {
  static const std::unordered_set<std::string> words = [] {
    std::unordered_set<std::string> set;
    // Splits each list at blanks and line breaks. The raw strings start with a line break, so
    // empty pieces turn up and must not go in: an empty entry would be a word of its own. A word
    // that stands in more than one list, such as HERE, is kept once.
    for (std::string_view list : {kSightWords, kSightNouns, kEarlyWords}) {
      std::string word;
      for (char c : list) {
        if (c == ' ' || c == '\n') {
          if (!word.empty()) set.insert(word);
          word.clear();
        } else {
          word += c;
        }
      }
      // Takes the last word of a list that ends without a blank or line break; otherwise it would
      // be lost.
      if (!word.empty()) set.insert(word);
    }
    return set;
  }();
  return words;
}

bool Listed(std::string_view word) { return Words().count(std::string(word)) > 0; }

// True when `word` ends in `end` and at least two letters come before it. RING is thus not split
// into R and -ING, since 4 > 3 + 1 fails.
bool EndsWith(std::string_view word, std::string_view end) {
  // The length test must come first: for a word shorter than the ending, the subtraction would
  // wrap round and substr would throw.
  return word.size() > end.size() + 1 && word.substr(word.size() - end.size()) == end;
}

// The stem before an -ED or -ING: as it is, with an E put back (BAKED,
// BAKING), or with a doubled last letter made single (HOPPED, HOPPING).
bool FamiliarStem(std::string_view stem) {
  // The stem itself is tried before any repair, so CALLED gives CALL with its own double L. BAKING
  // leaves BAK, which is found as BAKE.
  if (Listed(stem) || Listed(std::string(stem) + "E")) return true;
  const std::size_t n = stem.size();
  // HOPPED leaves HOPP: the last two letters are equal, so HOP is looked up. The test of `n` keeps
  // both indexes inside the stem.
  return n >= 2 && stem[n - 1] == stem[n - 2] && Listed(stem.substr(0, n - 1));
}

}  // namespace

// Takes off marks and a possessive, then tries the whole word, then each ending in turn. One
// ending at most is taken off, and the result must be on the list itself.
bool IsFamiliarWord(std::string_view word) {
  // Final marks go before the possessive, so that DOG'S! becomes DOG'S and then DOG.
  while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == '!' || word.back() == '?'))
    word.remove_suffix(1);
  // Needs a letter before the 'S; a bare 'S stays as it is.
  if (word.size() > 2 && word.substr(word.size() - 2) == "'S") word.remove_suffix(2);
  // A word that was nothing but marks is empty by now and counts as familiar. The whole word is
  // looked up before any ending is cut, which settles words like DRESS at once.
  if (word.empty() || Listed(word)) return true;
  // PUPPIES becomes PUPP and then PUPPY. PIES is too short for this rule and is found further down
  // as PIE with -S.
  if (EndsWith(word, "IES") && Listed(std::string(word.substr(0, word.size() - 3)) + "Y")) return true;
  // BOXES gives BOX here. CAKES gives CAK, which fails, and the next test finds CAKE; a miss in
  // one rule must therefore fall through to the next.
  if (EndsWith(word, "ES") && Listed(word.substr(0, word.size() - 2))) return true;
  if (EndsWith(word, "S") && Listed(word.substr(0, word.size() - 1))) return true;
  if (EndsWith(word, "ED") && FamiliarStem(word.substr(0, word.size() - 2))) return true;
  if (EndsWith(word, "ING") && FamiliarStem(word.substr(0, word.size() - 3))) return true;
  return false;
}

}  // namespace rs
