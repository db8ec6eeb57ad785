#pragma once
// The fixture of the journeys of answers that come late: nok's loan and a book nobody holds, both
// made short, and the steps that hold an answer, update her shelves and borrow anew.
#include "LibraryJourneySupport.h"

namespace journey::late_answer {

inline constexpr const char* kNok = "nok@example.com";
inline constexpr const char* kSomchai = "somchai@example.com";

// Nok's loan, two copies.
inline constexpr const char* kNoksLoan = "BK0005";
inline const QString kNoksLoanTitle = QStringLiteral("ประวัติศาสตร์กรุงศรีอยุธยา");
// A book nobody holds, offered to borrow, to read now and as a sample.
inline constexpr const char* kFree = "BK0004";
inline const QString kFreeTitle = QStringLiteral("Thai Economy in Transition");
inline constexpr int kPages = 8;

// What the detail's return leaves in a trace line when its answer changes nothing.
inline constexpr const char* kLeftToTheShelves =
    "The return's answer leaves the member's library to her shelves' update";

class LateAnswerJourney : public LibraryJourneyTest {
  protected:
    void SetUp() override {
        JourneyTest::SetUp();
        ASSERT_TRUE(demo().shorten(kFree, kPages));
        ASSERT_TRUE(demo().shorten(kNoksLoan, kPages));
    }

    // Signed in as nok, the detail of her loan shows it as hers.
    void openNoksLoan() {
        launch();
        ASSERT_NO_FATAL_FAILURE(signIn(kNok));
        ASSERT_NO_FATAL_FAILURE(showNoksLoanInItsCategory());
    }
    void showNoksLoanInItsCategory() {
        clickToolbar("ic_cat");
        ASSERT_NO_FATAL_FAILURE(openShown(QStringLiteral("ประวัติศาสตร์")));
        ASSERT_NO_FATAL_FAILURE(openShown(kNoksLoanTitle));
        ASSERT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
            << "nok's loan:\n"
            << shownTexts(content());
    }
    // Signed in as nok, the detail of the book nobody holds offers it to her.
    void openTheFreeBook() {
        ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
        ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    }

    // The member's shelves are shown and take their update from the service, which no longer lends
    // her the book; then the screen of the toolbar's image, whose detail then offers the book to
    // borrow.
    void updateTheShelvesThenBackTo(const char* image, const std::string& code) {
        ASSERT_TRUE(waitFor([&] { return !lends(kNok, code); })) << "the service took it back";
        const size_t lists = demo().calls("GetMetaBookInfos");
        showShelf();
        ASSERT_TRUE(waitFor([&] {
            return demo().calls("GetMetaBookInfos") > lists && shelvesUpdated() &&
                   !shelfListsLoan(code);
        })) << "her shelves' update:\n"
            << shownTexts(content());
        clickToolbar(image);
        ASSERT_TRUE(waitFor([&] { return showsNotHeld(); }, testing_support::memberWait()))
            << "the book given back:\n"
            << shownTexts(content());
    }

    // Nok, signed in, borrows the book in the detail shown and reads it through; the return's
    // answer, held, comes then and changes nothing of the new loan: its files stay, "อ่าน" opens
    // it, and, with the service out of reach, it opens from her shelf with every page.
    // `held`: the answers the service holds, the return's among them.
    void borrowAnewThenLetTheReturnAnswer(const std::string& code, const QString& title,
                                          size_t held = 1) {
        click(detailAction(QStringLiteral("ยืม")));
        ASSERT_TRUE(waitFor([&] { return readerCode() == code; }, 30000))
            << "the book borrowed anew opens; alerts: " << alertsText();
        ASSERT_TRUE(readThrough(code, kPages));
        ASSERT_TRUE(lends(kNok, code));
        ASSERT_EQ(demo().service->stalledCount(), held) << "the return's answer is still held";
        {
            // The answer comes: it leaves her library alone (the detail's return says so in a
            // trace line, the shelf's in the system log), or takes files away.
            const TraceWatch leftAlone("GUI", kLeftToTheShelves);
            const SystemLogWatch shelfLeftAlone(kLeftToTheShelves);
            demo().service->releaseStalled("ReturnBook");
            ASSERT_TRUE(waitFor([&] {
                return leftAlone.count() + shelfLeftAlone.count() > 0 ||
                       pagesOnDisk(code, kPages) != allPages(kPages);
            })) << "the return's answer comes";
        }
        ASSERT_NO_FATAL_FAILURE(expectTheNewLoanWhole(code, title));
    }

    // The loan taken since the return was sent is whole: its files and its reading stay, the
    // detail offers it and "อ่าน" opens it, and it reads offline from the shelf.
    void expectTheNewLoanWhole(const std::string& code, const QString& title) {
        EXPECT_TRUE(readThrough(code, kPages)) << "the reading goes on, every page on disk";
        EXPECT_EQ(pagesOfTable(code), allPages(kPages)) << "and its page list";
        closeReader();
        ASSERT_TRUE(detailShowsWithoutOverlay(title));
        EXPECT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
        click(detailAction(QStringLiteral("อ่าน")));
        EXPECT_TRUE(waitFor([&] { return readerCode() == code; }, 30000))
            << "nok reads her new loan; alerts: " << alertsText();
        restartOffline();
        openFromShelfAndSeeEveryPageOnDisk(title, code, kPages, 30000);
    }

    // Nok borrows the book nobody holds and gives it back, its answer held, then signs out and in
    // again: the detail kept open offers the book once more.
    void borrowTheFreeBookThenReturnItAndSignInAgain() {
        ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
        click(detailAction(QStringLiteral("ยืม")));
        ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000)) << alertsText();
        closeReader();
        ASSERT_TRUE(detailShowsWithoutOverlay(kFreeTitle));
        ASSERT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
        ASSERT_NO_FATAL_FAILURE(returnWithItsAnswerHeld());
        ASSERT_TRUE(waitFor([&] { return !lends(kNok, kFree); })) << "the service took it back";
        ASSERT_NO_FATAL_FAILURE(signOut());
        ASSERT_NO_FATAL_FAILURE(signIn(kNok));
        ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && showsNotHeld(); },
                            testing_support::memberWait()))
            << "nok again, the book given back:\n"
            << shownTexts(content());
    }
};

}  // namespace journey::late_answer
