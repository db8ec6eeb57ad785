/*
 * Shows the member's reservation queue as a table under two buttons, and lets rows cancel a
 * reservation or claim a copy. Rows are fetched anew by refresh, on every appearance and after
 * every cancel or claim answer. Cancel mode, switched by the two buttons, is applied to each row
 * as the table asks for it. A claim records the member it was sent for and the book's code, so its
 * answer can end her sample and tell the shelves a loan was taken. A failed action shows a modal
 * alert before the reload.
 */
#include "app/library/ReserveBookViewController.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/library/LibraryAccess.h"
#include "app/library/LibraryMessages.h"
#include "app/library/LibraryTableSource.h"
#include "app/library/LibraryTexts.h"
#include "app/library/ReserveBookItemTableCellView.h"
#include "app/services/AreaSeams.h"
#include "app/services/GlobalService.h"
#include "app/services/LibraryShelves.h"
#include "platform_ui/Alert.h"
#include "platform_ui/Controls.h"
#include "vnlib/domain/context/VnBookStoreContext.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"
#include "vnlib/info/member/VnReserveItemInfo.h"
#include "vnlib/service/v2/VnRemoteReturnValue.h"

// The prefixes passed to startWithDelegate below ("cancelReserve_", "claimReserveBook_") lead to
// the two completion messages registered here.
PLAT_DEFINE_CLASS(ReserveBookViewController, ui::ViewController, [](auto& c) {
    using C = ReserveBookViewController;
    c.method(ReserveBookItemCellMessages::kCancel, &C::reserveBookItemCell_cancelReserveBookCode)
        .method(ReserveBookItemCellMessages::kClaim, &C::reserveBookItemCell_claimReserveBookCode)
        .method("cancelReserve_request:didFinishWithResult:",
                &C::cancelReserve_request_didFinishWithResult)
        .method("claimReserveBook_request:didFinishWithResult:",
                &C::claimReserveBook_request_didFinishWithResult);
})

ReserveRowState reserveRowState(const VnReserveItemInfo& info, bool cancelMode) {
    ReserveRowState row;
    row.title = reserveRowTitle(info);
    row.detail = reserveRowDetail(info);
    row.queueLine = reserveRowQueueLine(info);
    // Only a record the service marks claimable shows its claim button.
    row.activeBookButtonShown = info.isClaimable_;
    // The screen's cancel mode, set after the record, decides the cancel button.
    row.cancelReserveButtonShown = cancelMode;
    return row;
}

ReserveBookViewController::ReserveBookViewController()
    : ui::ViewController("ReserveBookViewController") {}

ReserveBookViewController::~ReserveBookViewController() = default;

std::unique_ptr<QWidget> ReserveBookViewController::loadView() {
    auto view = std::make_unique<QWidget>();
    view->setFont(ui::thaiCapableFont());
    // The account sheet lays member screens over the ones opened before: this one hides them.
    view->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(view.get());  // owned by the view
    auto* bar = new QHBoxLayout();               // owned by the column
    column->addLayout(bar);
    bar->addStretch(1);
    // Buttons hold the screen weakly, so a click after the screen is gone does nothing.
    const auto button = [&](const char* title, void (ReserveBookViewController::*action)()) {
        auto* b = new QPushButton(QString::fromUtf8(title), view.get());  // owned by the view
        QObject::connect(b, &QPushButton::clicked, b,
                         [weak = weakSelf<ReserveBookViewController>(), action] {
                             if (auto screen = weak.lock())
                                 ((*screen).*action)();
                         });
        bar->addWidget(b);
        return b;
    };
    cancelReserveButton_ = button("ยกเลิกการจอง", &ReserveBookViewController::cancelButton_Click);
    closeButton_ = button("เสร็จสิ้น", &ReserveBookViewController::closeButton_Click);
    // Cancel mode starts off, so only the cancel button shows; reload leaves both buttons alone
    // until the first press sets their optionals.
    closeButton_->hide();
    auto* table = new ui::TableView(view.get());
    column->addWidget(table, 1);
    reserveTableView_ = table;
    ui::TableView::DataSource source = libraryTableSource(*this);
    // Only the row views are supplied here; the table's other questions come from
    // libraryTableSource.
    source.viewForRow = [this](ui::TableView& t, int row) { return viewForRow(t, row); };
    table->setDataSource(std::move(source));
    return view;
}

QWidget* ReserveBookViewController::viewForRow(ui::TableView& table, int row) {
    Ref<ReserveBookItemTableCellView> cell;
    // A reused view is mapped back to its controller through cells_; a view with no entry there
    // gets a new controller, registered under its view.
    if (QWidget* reused = table.makeView(ReserveBookItemTableCellView::kIdentifier)) {
        if (const auto it = cells_.find(reused); it != cells_.end())
            cell = it->second;
    }
    if (!cell) {
        cell = ui::ViewController::create<ReserveBookItemTableCellView>();
        ui::TableView::setIdentifier(cell->view(), ReserveBookItemTableCellView::kIdentifier);
        cells_[cell->view()] = cell;
    }
    // Every row is rebound in full (delegate, record, cancel mode), so a reused view never keeps
    // the previous row's state.
    cell->setDelegate(self());
    cell->setReserveInfo(rowAt(row));
    cell->setIsCancelMode(cancelMode_);
    return cell->view();
}

ui::TableView* ReserveBookViewController::reserveTableView() const {
    return static_cast<ui::TableView*>(reserveTableView_.data());
}

QPushButton* ReserveBookViewController::cancelReserveButton() const {
    return cancelReserveButton_;
}

QPushButton* ReserveBookViewController::closeButton() const {
    return closeButton_;
}

Ref<ReserveBookItemTableCellView> ReserveBookViewController::cellAtRow(int row) const {
    const auto* table = reserveTableView();
    const QWidget* view = table ? table->viewAtRow(row) : nullptr;
    // Null when there is no table or the row's view is not one of this screen's controllers.
    const auto it = cells_.find(view);
    return it == cells_.end() ? nullptr : it->second;
}

void ReserveBookViewController::viewDidAppear() {
    refresh();
}

void ReserveBookViewController::refresh() {
    const auto user = libraryActiveUser();
    // With no member or no request, the rows shown stay as they are.
    const auto request = user ? user->requestForGetCurrentReserveBookInfos() : nullptr;
    if (!request)
        return;
    // The block holds the screen strongly until the answer; a failed answer, or one without
    // reservation records, leaves the rows unchanged.
    request->startWithDidFinishBlock([screen = self<ReserveBookViewController>()](
                                         const Ref<VnRequestResult>& result, const plat::Value&) {
        if (auto rows = recordsOf<VnReserveItemInfo>(result)) {
            screen->rows_ = std::move(*rows);
            screen->reload();
        }
    });
}

void ReserveBookViewController::reload() {
    if (cancelReserveButton_ && cancelReserveButtonHidden_)
        cancelReserveButton_->setHidden(*cancelReserveButtonHidden_);
    if (closeButton_ && closeButtonHidden_)
        closeButton_->setHidden(*closeButtonHidden_);
    if (auto* table = reserveTableView())
        table->reloadData();
    if (rowsDidChange)
        rowsDidChange();
}

// Entering cancel mode swaps the buttons; reloadData makes every row re-read cancelMode_ in
// viewForRow.
void ReserveBookViewController::cancelButton_Click() {
    closeButtonHidden_ = false;
    cancelReserveButtonHidden_ = true;
    cancelMode_ = true;
    reload();
}

void ReserveBookViewController::closeButton_Click() {
    closeButtonHidden_ = true;
    cancelReserveButtonHidden_ = false;
    cancelMode_ = false;
    reload();
}

void ReserveBookViewController::reserveBookItemCell_cancelReserveBookCode(
    const Ref<plat::Object>&, const std::optional<std::string>& bookCode) {
    const auto user = libraryActiveUser();
    if (!user)
        return;
    // A second cancel replaces this field; the earlier answer is still handled, but the equality
    // check in its completion leaves the newer request in place.
    cancelRequest_ = user->requestForCancelReserveBook(bookCode);
    if (cancelRequest_)
        cancelRequest_->startWithDelegate(self(), "cancelReserve_");
}

void ReserveBookViewController::reserveBookItemCell_claimReserveBookCode(
    const Ref<plat::Object>&, const std::optional<std::string>& itemCode) {
    const auto user = libraryActiveUser();
    if (!user)
        return;
    claimRequest_ = user->requestForClaimReserveBook(itemCode);
    if (!claimRequest_)
        return;
    // The book whose copy is claimed: the member's sample of it ends once the copy is lent.
    for (const auto& row : rows_) {
        // Rows without codes are skipped; if several rows match, the last one's book code is kept.
        // Example: item code "A" on a row with book code "B" gives the request user info "B".
        if (row && itemCode && row->itemCode_ == itemCode && row->bookCode_)
            claimRequest_->setUserInfo(plat::Value(*row->bookCode_));
    }
    // Recorded before the start, so the answer can be attributed to this member even if another
    // signs in meanwhile.
    claimsSent_.sent(claimRequest_, user);
    claimRequest_->startWithDelegate(self(), "claimReserveBook_");
}

void ReserveBookViewController::cancelReserve_request_didFinishWithResult(
    const Ref<VnRequestContext>& request, const Ref<VnRequestResult>& result) {
    // Keeps the screen alive through the modal alert and the refresh below.
    const auto keep = self<ReserveBookViewController>();
    finishLendingAction(result);
    if (cancelRequest_ == request)
        cancelRequest_.reset();
}

void ReserveBookViewController::claimReserveBook_request_didFinishWithResult(
    const Ref<VnRequestContext>& request, const Ref<VnRequestResult>& result) {
    const auto keep = self<ReserveBookViewController>();
    // The copy claimed is lent now: the shelves update afresh with it.
    const auto answer = result ? result->returnValue().as<VnCommonBoolReturnValue>() : nullptr;
    const auto shelves = AreaSeams::shared().get<LibraryShelves>();
    // The loan is the member's the claim was sent for, whoever is signed in now: her sample of the
    // book ends, unless the book's loan changed in her library since the claim was sent.
    const auto sent = claimsSent_.answered(request);
    // The sample ends only for a successful answer to a recorded claim that carries a book code;
    // libraryForAnswer gives nothing when that book's loan changed since the mark.
    if (answer && answer->isSuccess() && sent && request && request->userInfo().isString()) {
        const std::string book(request->userInfo().stringView());
        if (const auto keeper = sent->member->libraryForAnswer(book, sent->mark))
            keeper->endBookSampleOfLoan(book);
    }
    // The shelves drop what they had asked before and update with force, whoever is signed in now.
    if (answer && answer->isSuccess() && shelves) {
        shelves->loanTaken();
        shelves->refreshShelves(true);
    }
    finishLendingAction(result);
    if (claimRequest_ == request)
        claimRequest_.reset();
}

void ReserveBookViewController::finishLendingAction(const Ref<VnRequestResult>& result) {
    const auto answer = result ? result->returnValue().as<VnCommonBoolReturnValue>() : nullptr;
    // A refusal shows the service's Thai message; a missing answer or an empty message falls back
    // to the connection error text.
    if (!answer || !answer->isSuccess()) {
        // Without an answer, or an answer without a message, the member still learns it failed.
        const bool hasMessage = answer && answer->messageTH() && !answer->messageTH()->empty();
        ui::Alert::shared().runModal(nullptr,
                                     hasMessage ? *answer->messageTH() : kConnectionErrorText, "");
    }
    // Runs after any alert is dismissed, on success and failure alike.
    refresh();
}

Ref<VnReserveItemInfo> ReserveBookViewController::rowAt(int row) const {
    // Out-of-range rows give null; with three rows, row 3 or row -1 gives null.
    return row >= 0 && row < numberOfRows() ? rows_[static_cast<size_t>(row)] : nullptr;
}
