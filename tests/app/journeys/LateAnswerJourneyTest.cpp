// Journeys of answers that come after the member's library changed for their item: a return
// answered after she took the book again (a loan from the detail or the shelf, a read-now loan, a
// sample), signed in throughout or signed in again since; a borrow answered after she gave the
// book back; a return answered after she signed in again and left again. Each answer leaves what
// she took since, files and reading and all. Beside them: a book given back from the shelf and
// borrowed again in the detail kept open keeps its page list, and reads offline.
#include "LateAnswerJourney.h"

namespace {
namespace late_answer_journey {

using namespace journey;               // NOLINT: the harness is this program's own
using namespace journey::late_answer;  // NOLINT: as is its fixture

// Nok, signed in throughout, gives her loan back in its detail; the answer is late, she cancels
// the loading, her shelves update, and she borrows the book again and reads it. The late answer
// takes nothing of the new loan.
TEST_F(LateAnswerJourney, TheDetailsReturnAnsweredAfterABorrowAgainLeavesTheNewLoan) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(returnWithItsAnswerHeld());
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelvesThenBackTo("ic_cat", kNoksLoan));
    ASSERT_NO_FATAL_FAILURE(borrowAnewThenLetTheReturnAnswer(kNoksLoan, kNoksLoanTitle));
}

// The control: nothing of the book was taken since the return was sent, and its late answer
// takes the book out of her library, files and all.
TEST_F(LateAnswerJourney, AReturnAnsweredLateWithNothingTakenSinceTakesTheBookAway) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    click(detailAction(QStringLiteral("อ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kNoksLoan; }, 30000)) << alertsText();
    ASSERT_TRUE(readThrough(kNoksLoan, kPages));
    closeReader();
    ASSERT_TRUE(detailShowsWithoutOverlay(kNoksLoanTitle));
    ASSERT_NO_FATAL_FAILURE(returnWithItsAnswerHeld());
    demo().service->releaseStalled("ReturnBook");
    EXPECT_TRUE(waitFor([&] { return alerts_->said("การคืนเสร็จสมบูรณ์"); })) << alertsText();
    EXPECT_TRUE(waitFor([&] { return pagesOnDisk(kNoksLoan, kPages).empty(); }))
        << "the book's files go";
    EXPECT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    EXPECT_TRUE(waitFor([&] { return shelvesUpdated() && !shelfListsLoan(kNoksLoan); }));
}

// A read-now loan given back without a word as its detail goes (its opening, waiting for the
// book's first page, cancelled); the answer is late. Nok, signed in throughout, opens the book's
// detail again, borrows it and reads it: the answer takes nothing of the loan.
TEST_F(LateAnswerJourney, TheSilentReadNowReturnAnsweredAfterABorrowLeavesTheLoan) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    // Only the read-now loan's first page is held, until the journey ends.
    const std::string firstPage = "/content/" + std::string(kFree) + "/PAGE_0.pdf";
    demo::Fault held = demo::Fault::stall();
    held.calls = 1;
    demo().service->setFault(firstPage, held);
    click(detailAction(QStringLiteral("หยิบอ่าน")));
    ASSERT_TRUE(waitFor([&] { return lends(kNok, kFree) && demo().service->stalledCount() == 1; }))
        << "the read-now loan's opening waits for the first page; alerts: " << alertsText();
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    holdTheAnswerOfNext("ReturnBook");
    click(shownButton(QStringLiteral("กลับ")));
    // The detail's widgets go on the event loop's next turn, as the program's loop deletes them
    // (the journeys run the loop's events, not its deferred deletes).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 2 && !lends(kNok, kFree); }))
        << "the read-now loan's return is carried out, its answer held";
    ASSERT_NO_FATAL_FAILURE(openShown(kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    ASSERT_NO_FATAL_FAILURE(borrowAnewThenLetTheReturnAnswer(kFree, kFreeTitle, 2));
}

// A read-now loan given back by its detail as the detail shows again (its reader closed); the
// answer is late. Nok cancels the loading, borrows the book and reads it: the answer takes
// nothing of the loan.
TEST_F(LateAnswerJourney, TheReadNowReturnAsTheDetailShowsAgainAnsweredAfterABorrowLeavesTheLoan) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    click(detailAction(QStringLiteral("หยิบอ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
        << "the read-now loan opens; alerts: " << alertsText();
    holdTheAnswerOfNext("ReturnBook");
    closeReader();
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1 && !lends(kNok, kFree); }))
        << "the read-now loan's return is carried out, its answer held; alerts: " << alertsText();
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    ASSERT_NO_FATAL_FAILURE(borrowAnewThenLetTheReturnAnswer(kFree, kFreeTitle));
}

// Nok gives her loan back from the shelf's return mode; the answer is late. She borrows the book
// again in its detail and reads it: the answer takes nothing of the loan.
TEST_F(LateAnswerJourney, TheShelfsReturnAnsweredAfterABorrowAgainLeavesTheNewLoan) {
    launch();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    holdTheAnswerOfNext("ReturnBook");
    ASSERT_NO_FATAL_FAILURE(giveBackFromTheShelf(kNoksLoanTitle));
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1; }))
        << "the return's answer is held; alerts: " << alertsText();
    ASSERT_TRUE(waitFor([&] { return !lends(kNok, kNoksLoan); })) << "the service took it back";
    clickToolbar("ic_cat");
    ASSERT_NO_FATAL_FAILURE(openShown(QStringLiteral("ประวัติศาสตร์")));
    ASSERT_NO_FATAL_FAILURE(openShown(kNoksLoanTitle));
    ASSERT_NO_FATAL_FAILURE(updateTheShelvesThenBackTo("ic_cat", kNoksLoan));
    ASSERT_NO_FATAL_FAILURE(borrowAnewThenLetTheReturnAnswer(kNoksLoan, kNoksLoanTitle));
}

// Nok gives back a loan, the answer late, signs out and in again, and takes the book to read now;
// its reader is open when the answer comes, and goes on: the loan keeps its files.
TEST_F(LateAnswerJourney, AReturnAnsweredAfterAReadNowLoanOfTheBookLeavesItsReading) {
    ASSERT_NO_FATAL_FAILURE(borrowTheFreeBookThenReturnItAndSignInAgain());
    // The read-now loan's reader is open, its last page on its way, when the answer comes.
    const std::string lastPage =
        "/content/" + std::string(kFree) + "/PAGE_" + std::to_string(kPages - 1) + ".pdf";
    demo().service->setFault(lastPage, demo::Fault::stall());
    click(detailAction(QStringLiteral("หยิบอ่าน")));
    ASSERT_TRUE(waitFor(
        [&] {
            return readerCode() == kFree && lends(kNok, kFree) &&
                   demo().service->stalledCount() == 2;
        },
        30000))
        << "the read-now loan opens, its last page held; alerts: " << alertsText();
    {
        const TraceWatch answered("GUI", "answered after its member had left");
        demo().service->releaseStalled("ReturnBook");
        ASSERT_TRUE(waitFor([&] { return answered.count() > 0; })) << "the return's answer comes";
    }
    demo().service->clearFaults();
    demo().service->releaseStalled(lastPage);
    EXPECT_TRUE(readThrough(kFree, kPages)) << "the reading goes on, every page on disk";
    EXPECT_TRUE(lends(kNok, kFree));
}

// The same with a sample of the book: its reader open when the answer comes, it stays in her
// samples with its files.
TEST_F(LateAnswerJourney, AReturnAnsweredAfterASampleOfTheBookLeavesTheSample) {
    ASSERT_NO_FATAL_FAILURE(borrowTheFreeBookThenReturnItAndSignInAgain());
    click(detailAction(QStringLiteral("ทดลองอ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
        << "the sample opens; alerts: " << alertsText();
    ASSERT_TRUE(keepsSample(kFree));
    const auto sampleFiles = [] {
        std::error_code error;
        size_t files = 0;
        for (auto it = std::filesystem::directory_iterator(itemFolder(kFree), error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            files += it->path().filename().string().rfind("PAGE_PDF_", 0) == 0 ? 1 : 0;
        return files;
    };
    ASSERT_TRUE(waitFor([&] { return sampleFiles() > 0; })) << "the sample's pages arrive";
    const auto user = memberSignedIn();
    ASSERT_TRUE(waitFor([&] {
        const auto reader = readerController();
        const auto context = reader ? reader->uiContext() : nullptr;
        return context && context->allPresentationPagesAvailable() &&
               context->pagesBeingChecked() == 0;
    })) << "the sample is read through";
    const size_t filesBefore = sampleFiles();
    {
        const TraceWatch answered("GUI", "answered after its member had left");
        demo().service->releaseStalled("ReturnBook");
        ASSERT_TRUE(waitFor([&] { return answered.count() > 0; })) << "the return's answer comes";
    }
    EXPECT_EQ(readerCode(), kFree) << "the sample's reading goes on";
    EXPECT_TRUE(keepsSample(kFree)) << "the sample stays hers";
    EXPECT_EQ(sampleFiles(), filesBefore) << "with its files";
    EXPECT_EQ(memberSignedIn(), user);
}

// Nok reads her loan from its detail, gives it back from the shelf (answered at once): the kept
// detail offers the book to borrow. She borrows it there and reads it through: with the service
// out of reach, it opens from her shelf with every page.
TEST_F(LateAnswerJourney, ABookGivenBackFromTheShelfAndBorrowedAgainInItsDetailReadsOffline) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    click(detailAction(QStringLiteral("อ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kNoksLoan; }, 30000)) << alertsText();
    ASSERT_TRUE(readThrough(kNoksLoan, kPages));
    closeReader();
    ASSERT_NO_FATAL_FAILURE(giveBackFromTheShelf(kNoksLoanTitle));
    ASSERT_TRUE(waitFor([&] { return !lends(kNok, kNoksLoan) && !shelfCell(kNoksLoanTitle); }))
        << "the shelf gives the book back:\n"
        << shownTexts(content());
    clickToolbar("ic_cat");
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); }, testing_support::memberWait()))
        << "the kept detail follows her library:\n"
        << shownTexts(content());
    click(detailAction(QStringLiteral("ยืม")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kNoksLoan; }, 30000))
        << "the book borrowed again opens; alerts: " << alertsText();
    ASSERT_TRUE(readThrough(kNoksLoan, kPages));
    EXPECT_EQ(pagesOfTable(kNoksLoan), allPages(kPages)) << "its page list is kept";
    closeReader();
    restartOffline();
    openFromShelfAndSeeEveryPageOnDisk(kNoksLoanTitle, kNoksLoan, kPages, 30000);
}

// Nok borrows a book, its answer late; she signs out and in again, and gives the loan (which her
// shelves list) back in its detail. The borrow's answer then comes: the detail does not offer
// the book as hers, and nothing of it opens.
TEST_F(LateAnswerJourney, ABorrowAnsweredAfterTheBookWasGivenBackLeavesItGivenBack) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    holdTheAnswerOfNext("BorrowBook");
    click(detailAction(QStringLiteral("ยืม")));
    ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1 && lends(kNok, kFree); }))
        << "the borrow is carried out, its answer held; alerts: " << alertsText();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(kFree) && showsHeld(); },
                        testing_support::memberWait()))
        << "nok again, her shelves list the loan:\n"
        << shownTexts(content());
    click(detailAction(QStringLiteral("คืน")));
    ASSERT_TRUE(waitFor([&] { return alerts_->said("การคืนเสร็จสมบูรณ์") && showsNotHeld(); }))
        << alertsText() << "\n"
        << shownTexts(content());
    ASSERT_FALSE(lends(kNok, kFree));
    {
        const TraceWatch answered("GUI", "The borrow answered after its member had left");
        demo().service->releaseStalled("BorrowBook");
        ASSERT_TRUE(waitFor([&] { return answered.count() > 0; })) << "the borrow's answer comes";
    }
    EXPECT_TRUE(showsNotHeld()) << shownTexts(content());
    click(shownButton(QStringLiteral("กลับ")));
    ASSERT_NO_FATAL_FAILURE(openShown(kFreeTitle));
    EXPECT_TRUE(waitFor([&] { return showsText(kFreeTitle, content()) && showsNotHeld(); }))
        << "opened anew, the detail offers the book to borrow:\n"
        << shownTexts(content());
    EXPECT_EQ(readerWindow(), nullptr);
    EXPECT_FALSE(contentAskedFor(kFree)) << "nothing of the book opened";
}

// Nok gives her loan back, the answer late; she signs out, in again, borrows another book and
// reads it, and signs out again. The return's answer then comes: the library she kept during her
// second sign-in stays as it was, and signed in again, before her shelves' update, it lends her
// the other book with its files.
TEST_F(LateAnswerJourney, AReturnAnsweredAfterItsMemberSignedInAgainAndLeftKeepsHerLaterLoans) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(returnWithItsAnswerHeld());
    ASSERT_TRUE(waitFor([&] { return !lends(kNok, kNoksLoan); })) << "the service took it back";
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    clickToolbar("ic_book");
    ASSERT_NO_FATAL_FAILURE(openShown(kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    click(detailAction(QStringLiteral("ยืม")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000)) << alertsText();
    ASSERT_TRUE(readThrough(kFree, kPages));
    closeReader();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(kFree); }));
    ASSERT_NO_FATAL_FAILURE(signOut());
    {
        const TraceWatch answered("GUI", "The return answered after its member had left");
        demo().service->releaseStalled("ReturnBook");
        ASSERT_TRUE(waitFor([&] { return answered.count() > 0; })) << "the return's answer comes";
    }
    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    EXPECT_TRUE(waitFor([&] { return showsHeld(); }, testing_support::memberWait()))
        << "before her shelves' update, her library lends her the other book:\n"
        << shownTexts(content());
    EXPECT_EQ(pagesOnDisk(kFree, kPages), allPages(kPages)) << "with its files";
    releaseTheLibraryList();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(kFree); }));
    click(detailAction(QStringLiteral("อ่าน")));
    EXPECT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000)) << alertsText();
}

}  // namespace late_answer_journey
}  // namespace
