// Journeys of an item detail that must show, and open, only what the member's library lends: a
// borrow answered after the top charts' kept detail went on to another book; a return and a
// borrow answered as their member signs out, with that member signed in again; a return (from the
// detail, or the silent one of a read-now loan) answered after its member borrowed the book anew;
// a borrow while the member's book list is slow; and a detail left open on a member's loan while
// that member signs in for the first time on this home.
#include "LibraryJourneySupport.h"
#include "platform/runloop/NotificationCenter.h"

namespace {
namespace detail_library_journey {

using namespace journey;  // NOLINT: the harness is this program's own

constexpr const char* kNok = "nok@example.com";
constexpr const char* kSomchai = "somchai@example.com";

// Nok's loan.
constexpr const char* kNoksLoan = "BK0005";
const QString kNoksLoanTitle = QStringLiteral("ประวัติศาสตร์กรุงศรีอยุธยา");
// Somchai's loan, in the top charts.
constexpr const char* kSomchaisLoan = "BK0001";
const QString kSomchaisLoanTitle = QStringLiteral("ข้างหลังภาพ");
// A book nobody holds, in the top charts and the books' page.
constexpr const char* kFree = "BK0004";
const QString kFreeTitle = QStringLiteral("Thai Economy in Transition");
constexpr int kPages = 8;

class DetailLibraryJourney : public LibraryJourneyTest {
  protected:
    void SetUp() override {
        JourneyTest::SetUp();
        ASSERT_TRUE(demo().shorten(kFree, kPages));
        ASSERT_TRUE(demo().shorten(kSomchaisLoan, kPages));
        ASSERT_TRUE(demo().shorten(kNoksLoan, kPages));
    }

    // Signed in as nok, the detail of her loan shows it as hers.
    void openNoksLoan() {
        launch();
        ASSERT_NO_FATAL_FAILURE(signIn(kNok));
        clickToolbar("ic_cat");
        ASSERT_NO_FATAL_FAILURE(openShown(QStringLiteral("ประวัติศาสตร์")));
        ASSERT_NO_FATAL_FAILURE(openShown(kNoksLoanTitle));
        ASSERT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
            << "nok's loan:\n"
            << shownTexts(content());
    }

    // The member presses the action in the detail, whose answer the service holds; the answer
    // is let go and, in the same turn of the event loop, the member signs out from the account
    // sheet, so that the answer comes for a member who has left.
    void actThenSignOutAsTheAnswerComes(const QString& caption, const std::string& method) {
        holdNext(method);
        click(detailAction(caption));
        ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1; }))
            << method << " is held; alerts: " << alertsText();
        ASSERT_NO_FATAL_FAILURE(openAccountSheet());
        QAbstractButton* signOutButton =
            byText<QAbstractButton>(QStringLiteral("ออกจากระบบ"), false, window()->settingWindow());
        ASSERT_TRUE(signOutButton);
        demo().service->releaseStalled(method);
        click(signOutButton);
        ASSERT_TRUE(signedInMember().empty());
    }

    // Nok, signed in again after a return of the book whose answer the service holds, borrows the
    // book anew in its detail (shown with the detail's back button pressed, when `back`) and reads
    // it through; then the late answer comes, for the loan given back: the new loan keeps its
    // files, "อ่าน" opens it, and her shelf lists it and opens it with the service out of reach.
    void borrowAgainThenLetTheLateReturnAnswer(const char* code, const QString& title,
                                               const std::function<void()>& whileSignedOut = {}) {
        ASSERT_TRUE(waitFor([&] { return !lends(kNok, code); })) << "the service took it back";
        ASSERT_NO_FATAL_FAILURE(signOut());
        if (whileSignedOut)
            whileSignedOut();
        ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1; }));
        ASSERT_NO_FATAL_FAILURE(signIn(kNok));
        ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && showsNotHeld(); },
                            testing_support::memberWait()))
            << "nok again, the book given back:\n"
            << shownTexts(content());
        click(detailAction(QStringLiteral("ยืม")));
        ASSERT_TRUE(waitFor([&] { return readerCode() == code; }, 30000))
            << "the book borrowed anew opens; alerts: " << alertsText();
        ASSERT_TRUE(readThrough(code, kPages));
        ASSERT_TRUE(lends(kNok, code));
        ASSERT_EQ(demo().service->stalledCount(), 1U) << "the return's answer is still held";
        {
            const TraceWatch answered("GUI", "answered after its member had left");
            demo().service->releaseStalled("ReturnBook");
            EXPECT_TRUE(waitFor([&] { return answered.count() > 0; }))
                << "the return's answer comes";
        }
        EXPECT_EQ(pagesOnDisk(code, kPages), allPages(kPages)) << "the new loan's files stay";
        closeReader();
        ASSERT_TRUE(detailShowsWithoutOverlay(title));
        EXPECT_TRUE(showsHeld()) << shownTexts(content());
        click(detailAction(QStringLiteral("อ่าน")));
        EXPECT_TRUE(waitFor([&] { return readerCode() == code; }, 30000))
            << "nok reads her new loan; alerts: " << alertsText();
        EXPECT_EQ(alertsText(), "");
        restartOffline();
        openFromShelfAndSeeEveryPageOnDisk(title, code, kPages, 30000);
    }
};

// The top charts' detail is kept from one book to the next: a borrow answered after it went on
// to another book opens the borrowed book, and leaves the other one as the library has it.
TEST_F(DetailLibraryJourney,
       ABorrowAnsweredAfterTheKeptDetailShowsAnotherBookLeavesThatBookUnlent) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_top", kSomchaisLoanTitle));
    holdNext("BorrowBook");
    click(detailAction(QStringLiteral("ยืม")));
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1 && overlayShows(); }))
        << "the borrow waits under its loading; alerts: " << alertsText();
    click(byText<QAbstractButton>(QStringLiteral("ยกเลิก"), false, content()));
    ASSERT_TRUE(waitFor([&] { return !overlayShows(); }));
    click(shownButton(QStringLiteral("กลับ")));
    ASSERT_NO_FATAL_FAILURE(openShown(kFreeTitle));
    ASSERT_TRUE(waitFor([&] {
        return showsText(kFreeTitle, content()) && showsNotHeld() && detailOffers("หยิบอ่าน") &&
               detailOffers("ทดลองอ่าน");
    })) << shownTexts(content());

    // The shelves' update that follows the borrow is held, book lists and magazine lists: no
    // update of the library comes, and what the detail shows meanwhile is what the answer left in
    // it.
    holdTheLibraryList();
    holdTheMagazineLists();
    demo().service->releaseStalled("BorrowBook");
    ASSERT_TRUE(waitFor([&] { return readerCode() == kSomchaisLoan; }, 30000))
        << "the borrowed book opens; alerts: " << alertsText();
    closeReader();
    ASSERT_TRUE(detailShowsWithoutOverlay(kFreeTitle));
    EXPECT_TRUE(showsNotHeld() && detailOffers("หยิบอ่าน") && detailOffers("ทดลองอ่าน"))
        << "the other book is not lent to nok:\n"
        << shownTexts(content());
    EXPECT_GE(demo().service->stalledCount(), 1U) << "no update of the library came";
    // Once the shelves hold the loan, the detail still shows the other book as the library has
    // it, and nothing of it was asked for.
    releaseTheLibraryList();
    demo().service->releaseStalled("GetMetaMagazineIssueInfos");
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated(); }));
    EXPECT_TRUE(showsNotHeld()) << shownTexts(content());
    EXPECT_FALSE(contentAskedFor(kFree));
    EXPECT_EQ(alertsText(), "");
}

// Nok returns her loan; the answer comes after she signed out. Signed in again, with her shelves'
// update held, the detail left open offers her the book to borrow, not to read.
TEST_F(DetailLibraryJourney, AReturnAnsweredAsItsMemberSignsOutIsNotReadAgainAtTheNextSignIn) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(actThenSignOutAsTheAnswerComes(QStringLiteral("คืน"), "ReturnBook"));
    ASSERT_TRUE(waitFor([&] { return !lends(kNok, kNoksLoan); })) << "the service ended the loan";
    EXPECT_TRUE(waitFor([&] { return showsNotHeld(); }, testing_support::memberWait()))
        << "signed out:\n"
        << shownTexts(content());

    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    EXPECT_TRUE(waitFor([&] { return showsNotHeld(); }, testing_support::memberWait()))
        << "nok again, before her shelves' update: the book she gave back\n"
        << shownTexts(content());
    releaseTheLibraryList();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated(); }));
    EXPECT_TRUE(showsNotHeld()) << shownTexts(content());
    EXPECT_EQ(readerWindow(), nullptr);
    EXPECT_FALSE(contentAskedFor(kNoksLoan));
    EXPECT_EQ(alertsText(), "") << "nothing is told to whoever is signed in when it comes";
}

// Nok borrows a book; the answer comes after she signed out: nothing opens. Signed in again, the
// detail left open shows her loan once her shelves have it, and she reads it.
TEST_F(DetailLibraryJourney, ABorrowAnsweredAsItsMemberSignsOutShowsAsHersAtTheNextSignIn) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    // Her sample of the book first.
    click(detailAction(QStringLiteral("ทดลองอ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
        << "the sample opens; alerts: " << alertsText();
    closeReader();
    ASSERT_TRUE(detailShowsWithoutOverlay(kFreeTitle));
    ASSERT_TRUE(keepsSample(kFree));
    {
        const TraceWatch answered("GUI", "The borrow answered after its member had left");
        ASSERT_NO_FATAL_FAILURE(actThenSignOutAsTheAnswerComes(QStringLiteral("ยืม"), "BorrowBook"));
        ASSERT_TRUE(waitFor([&] { return answered.count() > 0; })) << "the borrow's answer comes";
    }
    ASSERT_TRUE(lends(kNok, kFree)) << "the service lent the book";

    // Signed in again, with her shelves' update held: her stored library lends her the book, and
    // her sample of it has ended.
    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    EXPECT_FALSE(keepsSample(kFree)) << "the loan ended nok's sample";
    EXPECT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
        << "before her shelves' update, the detail shows nok's loan:\n"
        << shownTexts(content());
    releaseTheLibraryList();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(kFree); }))
        << "nok's shelves list the loan";
    ASSERT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
        << "the detail shows nok's loan:\n"
        << shownTexts(content());
    EXPECT_FALSE(keepsSample(kFree));
    EXPECT_EQ(readerWindow(), nullptr) << "nothing opened for the member who had left";
    EXPECT_EQ(alertsText(), "");
    click(detailAction(QStringLiteral("อ่าน")));
    EXPECT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
        << "nok reads her loan; alerts: " << alertsText();
}

// Nok returns her loan in its detail; the service gives it back at once, but its answer is late.
// Meanwhile she signs out and in again, borrows the book anew and reads it through. The answer,
// about the loan given back, takes nothing of the new one.
TEST_F(DetailLibraryJourney, AReturnAnsweredAfterItsMemberBorrowedTheBookAgainLeavesTheNewLoan) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(returnWithItsAnswerHeld());
    ASSERT_NO_FATAL_FAILURE(borrowAgainThenLetTheLateReturnAnswer(kNoksLoan, kNoksLoanTitle));
}

// The same with a read-now loan, given back without a word when its detail goes (the back
// button) while its opening waits for the book's first page: the answer of that return, late,
// takes nothing of the loan nok took since.
TEST_F(DetailLibraryJourney, AReadNowReturnAnsweredAfterItsMemberBorrowedTheBookLeavesTheLoan) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
    const std::string firstPage = readNowThenLeaveTheDetail(kNok, kFree);
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(openShown(kFreeTitle));
    ASSERT_NO_FATAL_FAILURE(borrowAgainThenLetTheLateReturnAnswer(kFree, kFreeTitle, [&] {
        // The opening ended with the member's sign-out: its page is let go.
        demo().service->clearFaults();
        demo().service->releaseStalled(firstPage);
    }));
}

// Nok borrows a book while the service is slow to answer her list of books: the reader opens,
// and once her magazine list's update has been told, before her book list comes, the detail
// shows the loan.
TEST_F(DetailLibraryJourney, ABorrowShowsAsALoanWhileTheMembersBookListIsSlow) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && showsNotHeld(); }))
        << shownTexts(content());
    const auto updates = std::make_shared<int>(0);
    auto& notices = plat::NotificationCenter::defaultCenter();
    const auto heard = notices.addObserver([updates](const plat::Notification&) { ++*updates; },
                                           VnUserLibraryDidUpdateNotification);
    const std::shared_ptr<void> stopHearing(nullptr, [&](void*) { notices.removeObserver(heard); });
    holdTheLibraryList();
    click(detailAction(QStringLiteral("ยืม")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
        << "the borrowed book opens; alerts: " << alertsText();
    closeReader();
    ASSERT_TRUE(detailShowsWithoutOverlay(kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return *updates > 0; }))
        << "her library's update (her magazine list) is told while her book list is held";
    EXPECT_EQ(demo().service->stalledCount(), 1U) << "her book list is held";
    EXPECT_TRUE(showsHeld()) << "nok's loan:\n" << shownTexts(content());
    releaseTheLibraryList();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(kFree); }));
    EXPECT_TRUE(showsHeld()) << shownTexts(content());
    EXPECT_EQ(alertsText(), "");
}

// A detail left open, signed out, on somchai's loan while he signs in for the first time on this
// home: once his shelves hold the loan, the detail shows it as his.
TEST_F(DetailLibraryJourney, AnOpenDetailFollowsTheMembersLibraryAsItIsUpdated) {
    launch();
    clickToolbar("ic_top");
    ASSERT_NO_FATAL_FAILURE(openShown(kSomchaisLoanTitle));
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());

    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kSomchai));
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() >= 1; }))
        << "his shelves ask for his books";
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); }, testing_support::memberWait()))
        << "before his shelves' update, his library on this home is empty:\n"
        << shownTexts(content());
    releaseTheLibraryList();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated(); }));
    ASSERT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
        << "the detail shows somchai's loan once his shelves have it:\n"
        << shownTexts(content());
    click(detailAction(QStringLiteral("อ่าน")));
    EXPECT_TRUE(waitFor([&] { return readerCode() == kSomchaisLoan; }, 30000))
        << "somchai reads his loan; alerts: " << alertsText();
    EXPECT_EQ(alertsText(), "");
}

}  // namespace detail_library_journey
}  // namespace
