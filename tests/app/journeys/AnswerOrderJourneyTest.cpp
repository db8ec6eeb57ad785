// Journeys of answers taken in the order their requests were sent. A borrow and a return of one
// book that cross, her book list held so that no update of her shelves settles them: the later
// request's answer stands, whichever comes first. A loan, however it reaches her library (her
// shelves' list, a claim), ends her sample of the book, and the loan keeps its own page list and
// opens offline, also read from a kept detail whose record was the sample's. A read-now answer that
// comes after her shelves gave that loan back opens nothing. Answers that come after their member
// left change that member's library only: a shelf's return, a claim's end of a sample. A reading
// that finishes after a return was sent does not outweigh its answer; a new loan that reached her
// library only through her shelves' list does.
#include "LateAnswerJourney.h"

namespace {
namespace answer_order_journey {

using namespace journey;               // NOLINT: the harness is this program's own
using namespace journey::late_answer;  // NOLINT: as is its fixture

class AnswerOrderJourney : public LateAnswerJourney {
  protected:
    static size_t held(const std::string& method) { return demo().service->stalledCount(method); }

    // The member presses the detail's action; the service carries it out at once and holds its
    // answer until it is released. The condition: what the service then holds for her.
    void actWithItsAnswerHeld(const QString& action, const std::string& method,
                              const std::function<bool()>& carriedOut) {
        holdTheAnswerOfNext(method);
        click(detailAction(action));
        ASSERT_TRUE(waitFor([&] { return held(method) == 1 && carriedOut(); }))
            << method << " is carried out, its answer held; alerts: " << alertsText();
    }

    // Her shelves shown take their update, which lists the loan (or not).
    void updateTheShelves(const std::string& code, bool listed) {
        showShelf();
        ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfListsLoan(code) == listed; }))
            << "her shelves' update:\n"
            << shownTexts(content());
    }

    // How many times the book shelf lists the item, as a loan or a sample.
    int shelfListings(const std::string& code) const {
        const auto all = shelves();
        const auto& books = all.empty() || !all[0] ? std::nullopt : all[0]->libraryBooks();
        return books ? static_cast<int>(
                           std::count_if(books->begin(), books->end(),
                                         [&](const auto& item) { return item->code() == code; }))
                     : 0;
    }

    // The sample of the book nobody holds, taken in its detail shown and closed at its reader;
    // `kept`: her library lends no copy of the book yet, so she keeps the sample.
    void sampleTheFreeBook(bool kept = true) {
        click(detailAction(QStringLiteral("ทดลองอ่าน")));
        ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000))
            << "the sample opens; alerts: " << alertsText();
        closeReader();
        ASSERT_TRUE(detailShowsWithoutOverlay(kFreeTitle));
        if (kept) {
            ASSERT_TRUE(keepsSample(kFree));
        }
    }

    // The reader shows the loan: read through, it keeps the loan's own page list; closed, her
    // shelf lists the book once, and with the service out of reach it opens from the shelf.
    void readTheLoanThenOffline(const std::string& code, const QString& title) {
        ASSERT_TRUE(waitFor([&] { return readerCode() == code; }, 30000))
            << "the loan opens; alerts: " << alertsText();
        ASSERT_TRUE(readThrough(code, kPages));
        EXPECT_TRUE(waitFor([&] { return pagesOfTable(code) == allPages(kPages); }))
            << "the loan keeps its own page list";
        closeReader();
        EXPECT_FALSE(keepsSample(code));
        ASSERT_NO_FATAL_FAILURE(updateTheShelves(code, true));
        EXPECT_EQ(shelfListings(code), 1) << "her shelf lists the book once:\n"
                                          << shownTexts(content());
        restartOffline();
        openFromShelfAndSeeEveryPageOnDisk(title, code, kPages, 30000);
    }

    // Somchai borrows the book nobody holds; nok, signed in, reserves it, and somchai gives it
    // back: the copy waits for nok's claim.
    void aCopyHeldForNok() {
        auto& catalogue = demo().catalogue();
        ASSERT_TRUE(catalogue.borrow(kSomchai, kFree).success);
        ASSERT_TRUE(catalogue.reserve(kNok, kFree).success);
        ASSERT_TRUE(catalogue.returnLoan(kSomchai, kFree).success);
    }
    // Nok claims that copy in her reservation queue: the service lends it at once and holds its
    // answer.
    void claimWithItsAnswerHeld() {
        holdTheAnswerOfNext("ClaimReserveBook");
        ASSERT_NO_FATAL_FAILURE(claimInTheQueue([] { return lends(kNok, kFree); }));
        ASSERT_TRUE(waitFor([&] { return held("ClaimReserveBook") == 1; }));
    }
};

// Nok borrows a book, its answer late; her shelves list the loan, and she gives it back in the
// detail, that answer late too, her book list now held. The borrow's answer comes, then the
// return's: the book given back leaves her library, and offline her shelf does not list it.
TEST_F(AnswerOrderJourney, ABorrowThenAReturnAnsweredInTurnLeaveTheBookGivenBack) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("ยืม"), "BorrowBook",
                                                 [] { return lends(kNok, kFree); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelves(kFree, true));
    holdTheLibraryList();
    clickToolbar("ic_book");
    ASSERT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("คืน"), "ReturnBook",
                                                 [] { return !lends(kNok, kFree); }));

    // Her library lends the book still: the borrow's answer opens it.
    demo().service->releaseStalled("BorrowBook");
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree; }, 30000)) << alertsText();
    closeReader();
    demo().service->releaseStalled("ReturnBook");
    ASSERT_TRUE(waitFor([&] { return alerts_->said("การคืนเสร็จสมบูรณ์"); })) << alertsText();
    EXPECT_FALSE(storedLibraryLends(kFree)) << "the book given back leaves her library";
    EXPECT_TRUE(waitFor([&] { return pagesOnDisk(kFree, kPages).empty(); })) << "with its files";
    EXPECT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());

    restartOffline();
    showShelf();
    ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && shelfCell(kNoksLoanTitle); }))
        << "her shelf offline:\n"
        << shownTexts(content());
    EXPECT_EQ(shelfCell(kFreeTitle), nullptr) << "lists no book given back";
}

// Nok gives her loan back in its detail, its answer late; her shelves drop it, and she borrows it
// again, that answer late too, her book list now held. The return's answer comes, then the
// borrow's: the new loan opens, and reads offline from her shelf.
TEST_F(AnswerOrderJourney, AReturnThenABorrowAnsweredInTurnLeaveTheBookLent) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("คืน"), "ReturnBook",
                                                 [] { return !lends(kNok, kNoksLoan); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelvesThenBackTo("ic_cat", kNoksLoan));
    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("ยืม"), "BorrowBook",
                                                 [] { return lends(kNok, kNoksLoan); }));

    demo().service->releaseStalled("ReturnBook");
    ASSERT_TRUE(waitFor([&] { return alerts_->said("การคืนเสร็จสมบูรณ์"); })) << alertsText();
    demo().service->releaseStalled("BorrowBook");
    ASSERT_TRUE(waitFor([&] { return readerCode() == kNoksLoan; }, 30000))
        << "the new loan opens; alerts: " << alertsText();
    EXPECT_TRUE(storedLibraryLends(kNoksLoan)) << "her library lends the new loan";
    ASSERT_TRUE(readThrough(kNoksLoan, kPages));
    closeReader();
    releaseTheLibraryList();
    restartOffline();
    openFromShelfAndSeeEveryPageOnDisk(kNoksLoanTitle, kNoksLoan, kPages, 30000);
}

// Nok reads a sample, then borrows the book, its answer late; her shelves list the loan (and, as
// it reached her library, end the sample). Back in the detail, the answer comes: the loan opens and
// keeps its own page list, her shelf lists the book once, and it reads offline.
TEST_F(AnswerOrderJourney, ABorrowAnsweredAfterHerShelvesListedTheLoanEndsTheSample) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    ASSERT_NO_FATAL_FAILURE(sampleTheFreeBook());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("ยืม"), "BorrowBook",
                                                 [] { return lends(kNok, kFree); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelves(kFree, true));
    EXPECT_EQ(shelfListings(kFree), 1) << "the loan, no sample beside it:\n"
                                       << shownTexts(content());
    clickToolbar("ic_book");
    ASSERT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
    demo().service->releaseStalled("BorrowBook");
    readTheLoanThenOffline(kFree, kFreeTitle);
}

// Nok claims a copy held for her, its answer late, and reads a sample of the book. The claim's
// answer comes: her shelves' updates list the loan and end her sample, her shelf lists the book
// once, and "อ่าน" in the detail kept open (whose record took the sample) reads the loan, which
// keeps its own page list and reads offline.
TEST_F(AnswerOrderJourney, AClaimAnsweredAfterASampleLeavesTheLoanAloneOnHerShelf) {
    ASSERT_NO_FATAL_FAILURE(aCopyHeldForNok());
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
    ASSERT_TRUE(waitFor([&] { return detailOffers("ทดลองอ่าน"); })) << shownTexts(content());
    ASSERT_NO_FATAL_FAILURE(claimWithItsAnswerHeld());
    // (The service lends her the copy already: the update of her shelves that the sample asks for
    // may list the loan, and end the sample, before the claim's answer comes.)
    ASSERT_NO_FATAL_FAILURE(sampleTheFreeBook(false));
    demo().service->releaseStalled("ClaimReserveBook");
    ASSERT_TRUE(waitFor([&] { return storedLibraryLends(kFree) && shelvesUpdated(); }))
        << "the claim's answer updates her shelves";
    EXPECT_FALSE(keepsSample(kFree)) << "the loan listed ends the sample";

    ASSERT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
    click(detailAction(QStringLiteral("อ่าน")));
    readTheLoanThenOffline(kFree, kFreeTitle);
}

// Nok reads a sample in a detail she keeps open, and a loan of the book is taken elsewhere; she
// signs out and in again, and her shelves list the loan, which ends the sample. "อ่าน" in the kept
// detail, whose record is the sample's of her earlier sign-in, reads the loan: it keeps its own
// page list and reads offline.
TEST_F(AnswerOrderJourney, ADetailKeptAcrossASignInReadsTheLoanNotTheSample) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    ASSERT_NO_FATAL_FAILURE(sampleTheFreeBook());
    ASSERT_TRUE(demo().catalogue().borrow(kNok, kFree).success);
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    ASSERT_NO_FATAL_FAILURE(updateTheShelves(kFree, true));
    EXPECT_FALSE(keepsSample(kFree)) << "her shelves listed the loan";

    clickToolbar("ic_book");
    ASSERT_TRUE(waitFor([&] { return showsHeld(); })) << shownTexts(content());
    click(detailAction(QStringLiteral("อ่าน")));
    readTheLoanThenOffline(kFree, kFreeTitle);
}

// Nok takes a book to read now, its answer late; her shelves list the read-now loan and give it
// back at once. The read-now answer then comes: nothing opens, nothing of the book is asked for,
// and the detail offers it to borrow.
TEST_F(AnswerOrderJourney, AReadNowAnsweredAfterHerShelvesGaveItBackOpensNothing) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("หยิบอ่าน"), "ReadBookNow",
                                                 [] { return lends(kNok, kFree); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    showShelf();
    ASSERT_TRUE(waitFor([&] {
        return !lends(kNok, kFree) && !storedLibraryLends(kFree) && shelvesUpdated();
    })) << "her shelves give the read-now loan back";
    clickToolbar("ic_book");
    ASSERT_TRUE(waitFor([&] { return showsNotHeld(); })) << shownTexts(content());
    {
        const TraceWatch refused("GUI", "The read-now answer came after its loan changed");
        demo().service->releaseStalled("ReadBookNow");
        ASSERT_TRUE(waitFor([&] { return refused.count() > 0 || readerWindow(); }))
            << "the read-now answer comes";
    }
    EXPECT_EQ(readerWindow(), nullptr);
    EXPECT_FALSE(contentAskedFor(kFree)) << "nothing of the book opened";
    EXPECT_TRUE(showsNotHeld()) << shownTexts(content());
    EXPECT_FALSE(storedLibraryLends(kFree));
}

// Nok, having read her loan, gives it back from the shelf's return mode, its answer late; she signs
// out and somchai signs in. The answer comes: the loan leaves nok's library, files and all, and
// signed in again, before her shelves' update, her library does not lend it.
TEST_F(AnswerOrderJourney, AShelfsReturnAnsweredAfterItsMemberLeftChangesHerLibrary) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    click(detailAction(QStringLiteral("อ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kNoksLoan; }, 30000)) << alertsText();
    ASSERT_TRUE(readThrough(kNoksLoan, kPages));
    closeReader();
    holdTheAnswerOfNext("ReturnBook");
    ASSERT_NO_FATAL_FAILURE(giveBackFromTheShelf(kNoksLoanTitle));
    ASSERT_TRUE(waitFor([&] { return held("ReturnBook") == 1 && !lends(kNok, kNoksLoan); }))
        << "the return is carried out, its answer held; alerts: " << alertsText();
    ASSERT_NO_FATAL_FAILURE(signOut());
    ASSERT_NO_FATAL_FAILURE(signIn(kSomchai));
    demo().service->releaseStalled("ReturnBook");
    EXPECT_TRUE(waitFor([&] { return pagesOnDisk(kNoksLoan, kPages).empty(); }))
        << "the loan given back takes its files";
    ASSERT_NO_FATAL_FAILURE(signOut());
    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    EXPECT_FALSE(storedLibraryLends(kNoksLoan));
    releaseTheLibraryList();
}

// Nok reads a sample and claims a copy held for her, its answer late; then her session ends (as
// when the service no longer knows her), with the account sheet that holds the queue still at
// hand. The claim's answer comes: nok's sample ends, not that of the device's user now active, and
// signed in again, before her shelves' update, she keeps no sample of the book.
TEST_F(AnswerOrderJourney, AClaimAnsweredAfterItsMemberLeftEndsHerSample) {
    ASSERT_NO_FATAL_FAILURE(aCopyHeldForNok());
    ASSERT_NO_FATAL_FAILURE(signInAndOpen(kNok, "ic_book", kFreeTitle));
    ASSERT_NO_FATAL_FAILURE(sampleTheFreeBook());
    const auto nok = memberSignedIn();
    ASSERT_NO_FATAL_FAILURE(claimWithItsAnswerHeld());
    GlobalService::globalShared()->storeContext()->signOutRegisteredUserWithRemote(false);
    ASSERT_TRUE(waitFor([&] { return signedInMember().empty(); }));
    demo().service->releaseStalled("ClaimReserveBook");
    const auto sampled = [&] {
        const auto samples = nok->bookSamples();
        return std::any_of(samples.begin(), samples.end(),
                           [](const auto& sample) { return sample->code() == kFree; });
    };
    EXPECT_TRUE(waitFor([&] { return !sampled(); })) << "the claim ends nok's sample";
    holdTheLibraryList();
    ASSERT_NO_FATAL_FAILURE(signIn(kNok));
    EXPECT_FALSE(keepsSample(kFree));
    releaseTheLibraryList();
}

// Nok reads a book now, its last page on its way as she closes the reader; the detail, shown
// again, gives the loan back, its answer late. The last page then arrives, and the reading finished
// stores the book in her library; the return's answer still takes it out, files and all: a
// download that ends is no change of her loans.
TEST_F(AnswerOrderJourney, AReadingFinishedAfterAReturnWasSentDoesNotOutweighIt) {
    ASSERT_NO_FATAL_FAILURE(openTheFreeBook());
    const std::string lastPage =
        "/content/" + std::string(kFree) + "/PAGE_" + std::to_string(kPages - 1) + ".pdf";
    demo().service->setFault(lastPage, demo::Fault::stall());
    click(detailAction(QStringLiteral("หยิบอ่าน")));
    ASSERT_TRUE(waitFor([&] { return readerCode() == kFree && held(lastPage) == 1; }, 30000))
        << "the read-now loan opens, its last page held; alerts: " << alertsText();
    holdTheAnswerOfNext("ReturnBook");
    closeReader();
    ASSERT_TRUE(waitFor([&] { return held("ReturnBook") == 1 && !lends(kNok, kFree); }))
        << "the read-now loan's return is carried out, its answer held; alerts: " << alertsText();
    demo().service->releaseStalled(lastPage);
    ASSERT_TRUE(waitFor([&] {
        return pagesOnDisk(kFree, kPages) == allPages(kPages) && storedLibraryLends(kFree);
    })) << "the reading finishes";
    {
        const TraceWatch leftAlone("GUI", kLeftToTheShelves);
        demo().service->releaseStalled("ReturnBook");
        ASSERT_TRUE(waitFor([&] { return leftAlone.count() > 0 || !storedLibraryLends(kFree); }))
            << "the return's answer comes";
    }
    EXPECT_FALSE(storedLibraryLends(kFree)) << "the book given back leaves her library";
    EXPECT_TRUE(waitFor([&] { return pagesOnDisk(kFree, kPages).empty(); })) << "with its files";
}

// Nok gives her loan back in its detail, its answer late; her shelves drop it, and she borrows it
// again, a borrow whose answer never comes: the new loan reaches her library through her shelves'
// list alone. The return's answer then comes and leaves the new loan, which her shelf lists
// offline.
TEST_F(AnswerOrderJourney, ALoanListedByHerShelvesOutweighsAnEarlierReturnsAnswer) {
    ASSERT_NO_FATAL_FAILURE(openNoksLoan());
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("คืน"), "ReturnBook",
                                                 [] { return !lends(kNok, kNoksLoan); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelvesThenBackTo("ic_cat", kNoksLoan));
    ASSERT_NO_FATAL_FAILURE(actWithItsAnswerHeld(QStringLiteral("ยืม"), "BorrowBook",
                                                 [] { return lends(kNok, kNoksLoan); }));
    ASSERT_NO_FATAL_FAILURE(cancelTheLoading());
    ASSERT_NO_FATAL_FAILURE(updateTheShelves(kNoksLoan, true));
    ASSERT_TRUE(storedLibraryLends(kNoksLoan));
    {
        const TraceWatch leftAlone("GUI", kLeftToTheShelves);
        demo().service->releaseStalled("ReturnBook");
        ASSERT_TRUE(waitFor([&] {
            return leftAlone.count() > 0 || !storedLibraryLends(kNoksLoan);
        })) << "the return's answer comes";
    }
    EXPECT_TRUE(storedLibraryLends(kNoksLoan)) << "the new loan stays";
    restartOffline();
    showShelf();
    EXPECT_TRUE(waitFor([&] { return shelvesUpdated() && shelfCell(kNoksLoanTitle); }))
        << "her shelf offline lists the new loan:\n"
        << shownTexts(content());
}

}  // namespace answer_order_journey
}  // namespace
