#pragma once
// Steps shared by the journeys of a member's library as the item detail and the shelves change it:
// what the detail offers, answers the demo service holds or lets go late, and what the service,
// the member's stored library and her shelves hold.
#include "JourneySupport.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"

namespace journey {

class LibraryJourneyTest : public JourneyTest {
  protected:
    bool showsNotHeld() {
        return !detailOffers("อ่าน") && !detailOffers("คืน") && !detailOffers("ยืมแล้ว") &&
               detailOffers("ยืม");
    }
    bool showsHeld() {
        return detailOffers("อ่าน") && detailOffers("คืน") && detailOffers("ยืมแล้ว") &&
               !detailOffers("ยืม");
    }

    // The service holds the next call of the web method unanswered until it is released.
    static void holdNext(const std::string& method) {
        demo::Fault held = demo::Fault::stall();
        held.calls = 1;
        demo().service->setFault(method, held);
    }
    // The service holds every list of the member's books (what the shelves update the member's
    // library from) until released.
    static void holdTheLibraryList() {
        demo().service->setFault("GetMetaBookInfos", demo::Fault::stall());
    }
    static void releaseTheLibraryList() {
        demo().service->clearFaults();
        demo().service->releaseStalled("GetMetaBookInfos");
    }
    // The service holds every list of the member's magazines, and so every update of the
    // member's library that follows one (a magazine list is asked for beside each book list).
    static void holdTheMagazineLists() {
        demo().service->setFault("GetMetaMagazineIssueInfos", demo::Fault::stall());
    }
    // The service carries out the next call of the web method at once, and holds its answer
    // until it is released.
    static void holdTheAnswerOfNext(const std::string& method) {
        demo::Fault late = demo::Fault::lateReply();
        late.calls = 1;
        demo().service->setFault(method, late);
    }

    // The program started, the member signed in opens the title shown on the toolbar image's
    // screen.
    void signInAndOpen(const std::string& member, const char* image, const QString& title) {
        launch();
        ASSERT_NO_FATAL_FAILURE(signIn(member));
        clickToolbar(image);
        ASSERT_NO_FATAL_FAILURE(openShown(title));
    }

    // The loading over the detail is cancelled.
    void cancelTheLoading() {
        ASSERT_TRUE(waitFor([&] { return overlayShows(); })) << "the detail's loading shows";
        click(byText<QAbstractButton>(QStringLiteral("ยกเลิก"), false, content()));
        ASSERT_TRUE(waitFor([&] { return !overlayShows(); }));
    }

    // The shelf's return mode gives the book back: "คืนหนังสือ", then the cell's "คืน".
    void giveBackFromTheShelf(const QString& title) {
        showShelf();
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return shelvesUpdated() && (cell = shelfCell(title)); }))
            << shownTexts(content());
        const auto bookShelf = shelves().at(0);
        click(shownButton(QStringLiteral("คืนหนังสือ"), bookShelf->view()));
        QAbstractButton* giveBack = nullptr;
        ASSERT_TRUE(waitFor([&] {
            cell = shelfCell(title);
            giveBack = cell ? byText<QAbstractButton>(QStringLiteral("คืน"), false, cell) : nullptr;
            return showing(giveBack);
        })) << "the cell offers its return:\n"
            << shownTexts(content());
        click(giveBack);
    }

    // The member presses "คืน" in the detail; the service gives the loan back at once and holds
    // its answer.
    void returnWithItsAnswerHeld() {
        holdTheAnswerOfNext("ReturnBook");
        click(detailAction(QStringLiteral("คืน")));
        ASSERT_TRUE(waitFor([&] { return demo().service->stalledCount() == 1; }))
            << "the return's answer is held; alerts: " << alertsText();
    }

    // The member takes the book of the detail shown to read now; its opening waits for the book's
    // first page, which the service holds, and she cancels it. Then she leaves the detail by its
    // back button, which gives the read-now loan back without a word; the service carries the
    // return out at once and holds its answer. The first page's path, still held.
    std::string readNowThenLeaveTheDetail(const std::string& member, const std::string& code) {
        const std::string firstPage = "/content/" + code + "/PAGE_0.pdf";
        demo().service->setFault(firstPage, demo::Fault::stall());
        click(detailAction(QStringLiteral("หยิบอ่าน")));
        EXPECT_TRUE(waitFor([&] {
            return lends(member, code) && demo().service->stalledCount() == 1 && overlayShows();
        })) << "the read-now loan's opening waits for the first page; alerts: "
            << alertsText();
        click(byText<QAbstractButton>(QStringLiteral("ยกเลิก"), false, content()));
        EXPECT_TRUE(waitFor([&] { return !overlayShows(); }));
        holdTheAnswerOfNext("ReturnBook");
        click(shownButton(QStringLiteral("กลับ")));
        // The detail's widgets go on the event loop's next turn, as the program's loop deletes
        // them (the journeys run the loop's events, not its deferred deletes).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(waitFor([&] {
            return demo().service->stalledCount() == 2 && !lends(member, code);
        })) << "the read-now loan's return is carried out, its answer held";
        return firstPage;
    }

    // The member signed in on the program (the device's user when none).
    static Ref<VnBookStoreUserContext> memberSignedIn() {
        const auto service = GlobalService::globalShared();
        return service ? service->storeContext()->activeUserContext() : nullptr;
    }
    // Whether the member signed in keeps a sample of the item.
    static bool keepsSample(const std::string& code) {
        const auto user = memberSignedIn();
        for (const auto& sample :
             user ? user->bookSamples() : std::vector<Ref<VnMagazineIssueInfo>>{})
            if (sample->code() == code)
                return true;
        return false;
    }

    // Whether the stored library of the member signed in lends the book.
    static bool storedLibraryLends(const std::string& code) {
        const auto user = memberSignedIn();
        const auto book = std::make_shared<VnMagazineIssueInfo>();
        book->setCode(code);
        book->type_ = "Book";
        return user && user->hasIssueInLibrary(book);
    }

    // Whether the service lends the item to the member.
    static bool lends(const std::string& member, const std::string& code) {
        for (const auto& loan : demo().catalogue().loans(member))
            if (loan.bookCode == code)
                return true;
        return false;
    }

    // Whether the service has been asked for anything of the item's content.
    static bool contentAskedFor(const std::string& code) {
        for (const auto& request : demo().service->requests()) {
            if (request.path.find("/content/" + code + "/") != std::string::npos ||
                (request.path.find("GetBookPages") != std::string::npos &&
                 request.body.find(code) != std::string::npos))
                return true;
        }
        return false;
    }

    // Whether the book shelf lists the item among the member's loans.
    bool shelfListsLoan(const std::string& code) const {
        const auto all = shelves();
        const auto& books = all.empty() || !all[0] ? std::nullopt : all[0]->libraryBooks();
        if (!books)
            return false;
        for (const auto& item : *books)
            if (item && item->code() == code && !item->isSample_)
                return true;
        return false;
    }
};

}  // namespace journey
