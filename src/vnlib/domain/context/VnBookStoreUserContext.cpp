/*
 * Holds one bookstore member's per-user state (their storage, catalogue and library domains,
 * account record, follow and bookmark contexts) and makes that member's service calls wait until
 * the service has a signed-in session. Most requestFor methods wrap the service request with
 * gated(), which creates a VnBookStoreUserRequest. Starting that wrapper calls executeRequest().
 * executeRequest() either starts the remote request at once or parks it in pendingRequests_ while
 * a device sign-in or a session restore runs. The sign-in callbacks then start every parked
 * request, or end each with one failure result. After a successful sign-in or restore, the account
 * record is fetched and kept in the user archive. Instances come from make(), which runs build()
 * once the object is held by a shared pointer.
 */
#include "vnlib/domain/context/VnBookStoreUserContext.h"

#include <utility>

#include "platform/storage/Keychain.h"
#include "vnlib/dev/udid/VndUDID.h"
#include "vnlib/dev/util/VndDiags.h"
#include "vnlib/domain/context/VnBookStoreContext.h"
#include "vnlib/domain/lists/VnDomain.h"
#include "vnlib/domain/lists/VnMagazineIssueDomain.h"
#include "vnlib/domain/storage/VnBookStorePurchaseRequestRedeemInfo.h"
#include "vnlib/domain/storage/VnBookstoreUserBookmarkContext.h"
#include "vnlib/domain/storage/VnDataContext.h"
#include "vnlib/domain/storage/VnStoreModels.h"
#include "vnlib/info/catalogue/VnMagazineCategoryInfo.h"
#include "vnlib/info/catalogue/VnMagazineIssueInfo.h"
#include "vnlib/info/catalogue/VnPriceInfo.h"
#include "vnlib/info/catalogue/VnUserSubscriptionInfo.h"
#include "vnlib/info/store/VnAuthorInfo.h"
#include "vnlib/service/auth/DataSupport.h"
#include "vnlib/service/auth/VnTransferUserBooksRequest.h"
#include "vnlib/service/auth/VnUserAuthenticationInfo.h"
#include "vnlib/service/follow/VnUserFollowInputParams.h"
#include "vnlib/service/v2/VnClientServiceConfiguration.h"
#include "vnlib/service/v2/VnRemoteReturnValue.h"
#include "vnlib/service/v3/VnStoreRemoteSession.h"

// Routes message names to member functions. The sign-in callbacks are reached through the delegate
// prefixes "defaultUserSignIn_", "restoreSession_", "accountInfo_" and "transfer_" that this file
// passes. The magazine-issue and magazine transforms share one handler.
PLAT_DEFINE_CLASS(VnBookStoreUserContext, VnBookStoreContextSubobject, [](auto& c) {
    using Gate = VnDomainUserContextMessages;
    c.method(Gate::kExecuteRequest, &VnBookStoreUserContext::executeRequest)
        .method(Gate::kCancelRequest, &VnBookStoreUserContext::cancelRequest)
        .method(Gate::kStoreRemoteSession, &VnBookStoreUserContext::storeRemoteSession)
        .method(Gate::kDomainMarkUpdated, &VnBookStoreUserContext::domainMarkUpdated)
        .method(VnBookmarkUserContextMessages::kUserBookmarkDataContext,
                &VnBookStoreUserContext::userBookmarkDataContext)
        .method("defaultUserSignIn_request:didFinishWithResult:",
                &VnBookStoreUserContext::defaultUserSignIn_request_didFinishWithResult)
        .method("restoreSession_request:didFinishWithResult:",
                &VnBookStoreUserContext::restoreSession_request_didFinishWithResult)
        .method("accountInfo_request:didFinishWithResult:",
                &VnBookStoreUserContext::accountInfo_request_didFinishWithResult)
        .method(
            "transfer_requestProxy:request:willNotify_didFinishWithResult:",
            &VnBookStoreUserContext::transfer_requestProxy_request_willNotify_didFinishWithResult)
        .method("magazineIssueInfo_requestProxy:request:willNotify_didFinishWithResult:",
                &VnBookStoreUserContext::
                    magazineIssueInfo_requestProxy_request_willNotify_didFinishWithResult)
        .method("magazineIssueInfo_requestProxy:request:transformRequestResult:",
                &VnBookStoreUserContext::lastElement_requestProxy_request_transformRequestResult)
        .method("magazineInfo_requestProxy:request:transformRequestResult:",
                &VnBookStoreUserContext::lastElement_requestProxy_request_transformRequestResult)
        .method("pageInfos_requestProxy:request:transformRequestResult:",
                &VnBookStoreUserContext::pageInfos_requestProxy_request_transformRequestResult)
        .method("latestIssue_requestProxy:request:transformRequestResult:",
                &VnBookStoreUserContext::latestIssue_requestProxy_request_transformRequestResult);
})
PLAT_DEFINE_CLASS(VnBookStoreUserRequest, VnRequestContext, [](auto& c) {
    // The wrapper hands itself to executeRequest() with the prefix "remoteRequest_", so the remote
    // request's finish and progress messages arrive at these two handlers.
    c.method("remoteRequest_request:didFinishWithResult:",
             &VnBookStoreUserRequest::remoteRequest_request_didFinishWithResult)
        .method("remoteRequest_request:progressReport:",
                &VnBookStoreUserRequest::remoteRequest_request_progressReport);
})

namespace {
// Failure messages for parked requests. The third is also what the account request's return-value
// check reports.
constexpr const char* kSessionInitializationFailed = "Session initialization failed";
constexpr const char* kContextClosed = "The library has been closed";
constexpr const char* kAccountRecordWithoutCode =
    "The account reply has no e-mail address, so it was not kept";

// Whether an account record has the code its table keys it by: an e-mail address the service
// sent as text (a number or a list under "Email" is no address).
bool accountCodeCameAsText(const Ref<VnAccountInfo>& info) {
    // A missing record, a missing code or an empty code each fail the test.
    if (!info || !info->code() || info->code()->empty())
        return false;
    // A record with no loaded dictionary passes on its code alone. One loaded from a reply also
    // needs "Email" to be a string.
    const auto& loaded = info->persistentDictionary();
    return !loaded || loaded->objectForKey("Email").isString();
}
}  // namespace

// ---- Construction -------------------------------------------------------------------------------

VnBookStoreUserContext::VnBookStoreUserContext(Ref<VnBookStoreContext> context,
                                               Ref<VnUserId> userId, bool isTestUser)
    : VnBookStoreContextSubobject(std::move(context)),
      userId_(std::move(userId)),
      isTestUser_(isTestUser) {
    PLAT_PARAMETER_ASSERT(this->context());
    PLAT_PARAMETER_ASSERT(userId_);
}

// Two-phase creation: build() passes self<VnBookStoreUserContext>() to the domains and delegates
// it creates, so it runs only after make_shared has produced the owning pointer.
Ref<VnBookStoreUserContext> VnBookStoreUserContext::make(const Ref<VnBookStoreContext>& context,
                                                         Ref<VnUserId> userId, bool isTestUser) {
    auto made = std::make_shared<VnBookStoreUserContext>(context, std::move(userId), isTestUser);
    made->build();
    return made;
}

Ref<VnBookStoreUserContext> VnBookStoreUserContext::makeDefaultUser(
    const Ref<VnBookStoreContext>& context) {
    // The device's own user, which signs in with the machine ID rather than a member's
    // credentials. It is never a test user.
    return make(context, VnUserId::defaultUserId(), false);
}

// Order matters here: the store session and userStorage_ are set first, because the domains,
// preference reads and archive tables below all depend on them.
void VnBookStoreUserContext::build() {
    auto me = self<VnBookStoreUserContext>();
    const auto& bookstore = context();
    const auto& session = bookstore->serviceSession();
    storeRemoteSession_ = std::make_shared<VnStoreRemoteSession>(bookstore->storeServiceURL(),
                                                                 session->configuration());
    userStorage_ = bookstore->localStorage()->userStorageByUserId(userId_);
    libraryJournal_ = bookstore->memberLibraryJournal();
    // Only a named member is noted in the library journal; the default user is left out.
    if (!isDefault())
        libraryJournal_->noteContextMade(userId_->userName());

    libraryDomain_ = std::make_shared<VnMagazineIssueDomain>(me, VnMagazineIssueKind_Library);
    // Uses the same expiration interval as the book library domain set further down.
    libraryDomain_->setLastUpdateExpirationInterval(900.0);
    categoryDomain_ = std::make_shared<VnStoreDomain>(me, VnMagazineCategoryInfo::classObject(),
                                                      session->newMagazineCategoryListRequest());
    // Both category domains hold VnMagazineCategoryInfo, so the ".Magazines" and ".Books" suffixes
    // keep their table names apart.
    categoryDomain_->setDataTableName(categoryDomain_->dataTableName() + ".Magazines");
    bookCategoryDomain_ = std::make_shared<VnStoreDomain>(me, VnMagazineCategoryInfo::classObject(),
                                                          session->newBookCategoryListRequest());
    bookCategoryDomain_->setDataTableName(bookCategoryDomain_->dataTableName() + ".Books");
    // The subscriptions are this user's own: their table lies in the user archive.
    userSubscriptionDomain_ = std::make_shared<VnStoreDomain>(
        me, VnUserSubscriptionInfo::classObject(), session->newUserSubscriptionRequest(),
        userStorage_->userArchive());
    userSubscriptionDomain_->setAlwaysRequestUpdate(true);

    bookFollowContext_ = std::make_shared<VnUserFollowContext>();
    magazineFollowContext_ = std::make_shared<VnUserFollowContext>();

    // These flags are stored as strings, and only the exact value "YES" reads as true.
    userIsLockRotate_ = userStorage_->objectForKey("UserIsLockRotate").stringOr() == "YES";
    userIsSinglePage_ = userStorage_->objectForKey("UserIsSinglePage").stringOr() == "YES";
    userDisplayMode_ = userStorage_->objectForKey("UserDisplayMode").intValue();
    userIsMagazineDisplayFilter_ =
        userStorage_->objectForKey("UserIsMagazineDisplayModeFillter").intValue();

    const auto& archive = userStorage_->userArchive();
    pendingRedemptionTable_ = archive->tableWithName(
        "PendingRedemptions", VnBookStorePurchaseRequestRedeemInfo::classObject());
    sampleBooksTable_ = archive->tableWithName("SampleBooks", VnMagazineIssueInfo::classObject());
    accountInfoDataTable_ = archive->tableWithName("AccountInfo", VnAccountInfo::classObject());
    // The cached record is looked up under the user name as its code. The result is null when no
    // record exists or when the stored entry is of another class.
    accountInfo_ = std::dynamic_pointer_cast<VnAccountInfo>(
        accountInfoDataTable_->infoForCode(userId_->userName()));

    // Built once here and reused by startRequestAccountInfo(), so later account fetches share this
    // single request object.
    auto accountInfoRequest = session->newAccountInfoRequest();
    // The account table keeps the record by its code (the e-mail address): a record without
    // one has no place there, and fails the request instead.
    accountInfoRequest->setReturnValueCheck([](const plat::Value& answer) {
        // Returning nullopt accepts the answer. Returning a message fails the request with that
        // message, so accountInfo_request_didFinishWithResult sees a failure and writes nothing.
        return accountCodeCameAsText(answer.as<VnAccountInfo>())
                   ? std::nullopt
                   : std::optional<std::string>(kAccountRecordWithoutCode);
    });
    accountInfoRequest_ = std::move(accountInfoRequest);
    accountInfoRequest_->setDelegate(me, "accountInfo_");

    bookLibraryDomain_ = bookIssueDomainWithCategory(VnBookCategory_Libraries);
    bookLibraryDomain_->setLastUpdateExpirationInterval(900.0);
    specialIssueDomain_ =
        std::make_shared<VnMagazineIssueDomain>(me, VnMagazineIssueKind_SpecialIssues);
    authorDomain_ = std::make_shared<VnDomain>(me, VnAuthorInfo::classObject(),
                                               session->newAuthorListRequest());

    // A store that cannot be opened leaves the bookmarks without storage; nothing else fails.
    try {
        // If opening throws, managedObjectContext_ and userBookmarkDataContext_ stay unset, and
        // userBookmarkDataContext() then returns null. The bookmark context below is still
        // created.
        managedObjectContext_ = plat::ObjectStoreContext::open(
            userStorage_->userDocumentArchive()->archivePath() / "UserData.sqlite",
            VarnelClientModel());
        userBookmarkDataContext_ =
            std::make_shared<VnCoreDataContext>("UserBookmark", managedObjectContext_);
    } catch (const plat::Exception& e) {
        VND_TRACE("Error", "The user's bookmark store could not be opened: %s", e.reason().c_str());
    }
    userBookmarkContext_ = std::make_shared<VnBookstoreUserBookmarkContext>(me, false);
}

VnBookStoreUserContext::~VnBookStoreUserContext() {
    // Parked requests end with the cancel result before the other running work is stopped.
    cancelPendingRequests();
    // Iterates over a copy, because the transfer finish handler erases entries from
    // activeRequests_.
    for (auto request : std::set(activeRequests_))
        request->cancel();
    if (accountInfoRequest_) {
        // The delegate is cleared before cancelling, so no finish callback reaches this object
        // while it is being destroyed.
        accountInfoRequest_->setDelegate(nullptr);
        accountInfoRequest_->cancel();
    }
    if (sessionRequest_)
        sessionRequest_->cancel();
    // authorDomain_ is already a Ref<VnDomain>; the other members are converted so that one list
    // covers all seven domains.
    for (const Ref<VnDomain>& domain :
         {Ref<VnDomain>(libraryDomain_), Ref<VnDomain>(categoryDomain_),
          Ref<VnDomain>(bookLibraryDomain_), Ref<VnDomain>(bookCategoryDomain_),
          Ref<VnDomain>(userSubscriptionDomain_), authorDomain_,
          Ref<VnDomain>(specialIssueDomain_)}) {
        if (domain)
            domain->cancelAllRequests();
    }
}

const plat::ObjectModel& VnBookStoreUserContext::managedObjectModel() const {
    return VarnelClientModel();
}

// Empties both the book and the magazine follow contexts.
void VnBookStoreUserContext::clearFollowContext() {
    bookFollowContext_->removeAll();
    magazineFollowContext_->removeAll();
}

void VnBookStoreUserContext::domainMarkUpdated(Ref<VnDomain> domain) {
    // Only updates to the two library domains raise the library notification; other domains are
    // ignored.
    if (domain && (domain == libraryDomain_ || domain == bookLibraryDomain_))
        notifyLibraryDidUpdate();
}

// ---- The gate -----------------------------------------------------------------------------------

void VnBookStoreUserContext::executeRequest(Ref<VnRequestContext> request,
                                            Ref<plat::Object> delegate,
                                            std::string selectorPrefix) {
    // Each case below has one outcome. A closed bookstore fails the request, and a signed-in
    // session starts it. Otherwise the request is parked and then waits on another sign-in, starts
    // the device sign-in, joins a restore already running, starts a restore, or asks for
    // credentials.
    PLAT_PARAMETER_ASSERT(request);
    const auto bookstore = context();
    if (!bookstore) {
        // The delegate is set before the failure result, so the caller still receives the finish
        // message.
        request->setDelegate(delegate, selectorPrefix);
        request->startWithResult(VnRequestResult::failedResultWithErrorMessage(kContextClosed));
        return;
    }
    const auto& session = bookstore->serviceSession();
    if (session->hasSignedIn()) {
        request->startWithDelegate(delegate, selectorPrefix);
        return;
    }
    // The delegate is stored now, so the later start() or failure reaches the caller without it
    // being passed again.
    request->setDelegate(delegate, selectorPrefix);
    pendingRequests_.insert(request);
    if (bookstore->isProcessingUserAuthentication()) {
        waitingOnOtherSignIn_ = true;  // released or failed when that sign-in ends
        return;
    }
    if (isDefault()) {
        // The device sign-in reports back to defaultUserSignIn_request_didFinishWithResult through
        // the "defaultUserSignIn_" prefix.
        bookstore->startUserAuthenticationRequest(
            VnUserAuthenticationInfo::infoWithDeviceId(bookstore->machineID()),
            self<VnBookStoreUserContext>(), "defaultUserSignIn_");
        return;
    }
    // Only one restore runs at a time. The flag is cleared only when a restore succeeds, so after
    // a failed restore later requests just park until credentials come in.
    if (isRestoringSession_)
        return;
    isRestoringSession_ = true;
    if (bookstore->sessionToken()) {
        sessionRequest_ =
            session->newRestoreSessionRequest(bookstore->sessionToken(), userId_->userName());
        sessionRequest_->startWithDelegate(self<VnBookStoreUserContext>(), "restoreSession_");
    } else {
        // With no stored token there is nothing to restore. The bookstore is asked for the
        // member's credentials, and the requests stay parked.
        bookstore->userContextNeedUserCredential();
    }
}

void VnBookStoreUserContext::cancelRequest(Ref<VnRequestContext> request) {
    if (!request)
        return;
    // Removing the request first keeps a later start or failure of the parked set from touching a
    // request that was already cancelled.
    pendingRequests_.erase(request);
    request->cancel();
}

void VnBookStoreUserContext::cancelPendingRequests() {
    // A parked request has a caller waiting on it (through its wrapper): it ends with the cancel
    // result rather than never.
    failPendingRequestsWithResult(VnRequestResult::cancel());
}

void VnBookStoreUserContext::failPendingRequestsWithResult(const Ref<VnRequestResult>& result) {
    // Moving the set out before the loop means that requests parked by a callback during the loop
    // are left for the next release. clear() then puts the moved-from set into a known empty
    // state.
    waitingOnOtherSignIn_ = false;
    auto parked = std::move(pendingRequests_);
    pendingRequests_.clear();
    for (const auto& request : parked) {
        // A running request first gets the result, then is cancelled. A request that never started
        // is started directly with the result, so its delegate hears the outcome either way.
        if (request->running()) {
            request->coreNotifyFinishWithResult(result);
            request->cancel();
        } else {
            request->startWithResult(result);
        }
    }
}

void VnBookStoreUserContext::invokePendingRequests() {
    // The same move-out pattern as in failPendingRequestsWithResult. Each parked request is
    // started now that the session exists.
    waitingOnOtherSignIn_ = false;
    auto parked = std::move(pendingRequests_);
    pendingRequests_.clear();
    for (const auto& request : parked)
        request->start();
}

void VnBookStoreUserContext::setStoreSessionToken(const std::optional<std::string>& token) {
    auto bookstore = context();
    // A closed bookstore leaves the app code empty. The token and the test-user flag still go into
    // the store session.
    storeRemoteSession_->setSessionContext(std::make_shared<VnServiceSessionContext>(
        bookstore ? bookstore->appCode() : std::nullopt, token, isTestUser_));
}

void VnBookStoreUserContext::contextRegisteredUserSessionAvailable() {
    auto bookstore = context();
    // Another path signed the member in: the store session takes that session ID, and parked
    // requests run.
    setStoreSessionToken(bookstore ? bookstore->serviceSession()->sessionId() : std::nullopt);
    invokePendingRequests();
}

void VnBookStoreUserContext::contextSignInDidEnd(const Ref<VnRequestResult>& result) {
    auto bookstore = context();
    // This only acts when this context parked requests behind someone else's sign-in.
    if (!waitingOnOtherSignIn_ || pendingRequests_.empty() || !bookstore)
        return;
    // Another sign-in began as this one ended (the device's, asked again): wait for that one.
    if (bookstore->isProcessingUserAuthentication())
        return;
    // Sign-in success releases the parked requests. A failed sign-in passes its own error on. Any
    // other result falls back to the generic session message.
    if (bookstore->serviceSession()->hasSignedIn()) {
        invokePendingRequests();
    } else if (!result->succeed() && result->error()) {
        failPendingRequestsWithResult(VnRequestResult::resultWithReturnValue({}, result->error()));
    } else {
        failPendingRequestsWithResult(
            VnRequestResult::failedResultWithErrorMessage(kSessionInitializationFailed));
    }
}

void VnBookStoreUserContext::defaultUserSignIn_request_didFinishWithResult(
    Ref<plat::Object>, Ref<VnRequestResult> result) {
    // answer is null when the return value is not an authentication result.
    auto answer = result->returnValue().as<VnUserAuthenticationReturnValue>();
    const auto bookstore = context();
    // Each sign-in the gate starts may be asked once more; the next one may again.
    const bool retried = std::exchange(defaultSignInRetried_, false);
    // Trace for a refusal with requests parked. The first refusal finds retried false, so it sets
    // the flag and signs in again. On the second refusal, exchange returns true and the parked
    // requests fail with the server message. The flag is reset, so a later sign-in again gets one
    // retry.
    if (result->succeed() && answer && answer->authenticated()) {
        invokePendingRequests();
        startRequestAccountInfo();
    } else if (result->succeed() && !retried && bookstore && !pendingRequests_.empty()) {
        // Refused by a service that answers: once more, on a fresh session (a sign-in starts by
        // dropping the session it had).
        defaultSignInRetried_ = true;
        bookstore->startUserAuthenticationRequest(
            VnUserAuthenticationInfo::infoWithDeviceId(bookstore->machineID()),
            self<VnBookStoreUserContext>(), "defaultUserSignIn_");
    } else if (!result->succeed() && result->error()) {
        // The sign-in itself failed (no service, a server error): its error is the reason.
        failPendingRequestsWithResult(VnRequestResult::resultWithReturnValue({}, result->error()));
    } else {
        // The server's own message is preferred when it is present and not empty; otherwise the
        // generic text is used.
        const auto* message = answer ? answer->serverMessage().string() : nullptr;
        failPendingRequestsWithResult(VnRequestResult::failedResultWithErrorMessage(
            message && !message->empty() ? *message : kSessionInitializationFailed));
    }
}

void VnBookStoreUserContext::restoreSession_request_didFinishWithResult(
    Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    // Moving the request out clears sessionRequest_, whatever the outcome.
    auto restore = std::move(sessionRequest_);
    // Only a successful result is read for the token. A failed result goes down the credential
    // path.
    const std::string* token = result->succeed() ? result->returnValue().string() : nullptr;
    const auto bookstore = context();
    if (!bookstore) {
        failPendingRequestsWithResult(
            VnRequestResult::failedResultWithErrorMessage(kContextClosed));
        return;
    }
    if (token && !token->empty()) {
        // The new token is written to the keychain item, and the store session is given the
        // configuration's authorization token.
        bookstore->tokenKeychainItem()->setObject(plat::Value(*token), plat::kSecValueData);
        setStoreSessionToken(bookstore->serviceSession()->configuration()->authorizationToken());
        invokePendingRequests();
        startRequestAccountInfo();
        isRestoringSession_ = false;
    } else {
        // An empty or missing token means the restore did not yield a session. isRestoringSession_
        // stays set and the requests stay parked until credentials arrive.
        bookstore->userContextNeedUserCredential();
    }
}

// ---- Account info -------------------------------------------------------------------------------

void VnBookStoreUserContext::startRequestAccountInfo() {
    // Calls made while a fetch is in flight do not start a second one.
    if (!accountInfoRequest_->running())
        accountInfoRequest_->start();
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForAccountInfo() {
    // Callers get a joint request tied to the one shared account request, not a separate fetch.
    return accountInfoRequest_->jointRequest();
}

void VnBookStoreUserContext::accountInfo_request_didFinishWithResult(Ref<VnRequestContext>,
                                                                     Ref<VnRequestResult> result) {
    // Failures, including answers the return-value check rejected, leave the cached record as it
    // was.
    if (!result->succeed())
        return;
    auto info = result->returnValue().as<VnAccountInfo>();
    if (!info) {
        VND_TRACE("Error", "Ignored an account record of the wrong kind");
        return;
    }
    // The record is the member's own: what it holds (the e-mail address) is never written out.
    VND_TRACE("Service", "Account record received (%s)",
              info->email() ? "with an e-mail address" : "(null)");
    writeAccountInfo(info);
}

void VnBookStoreUserContext::writeAccountInfo(const Ref<VnAccountInfo>& info) {
    // The same code test as the request check, repeated because this method writes straight to the
    // keyed table.
    if (!accountCodeCameAsText(info)) {
        VND_TRACE("Error", "%s", kAccountRecordWithoutCode);
        return;
    }
    // The record in memory and the archive table are updated together, and the write is flushed at
    // once.
    accountInfo_ = info;
    accountInfoDataTable_->updateInfo(info);
    accountInfoDataTable_->flushStorageWriting();
}

// ---- Requests -----------------------------------------------------------------------------------

Ref<VnRequestContext> VnBookStoreUserContext::gated(Ref<VnRequestContext> remoteRequest) {
    // The wrapper is not started here. The caller starts it, and starting it runs
    // executeRequest().
    return VnBookStoreUserRequest::requestWithUserContext(self<VnBookStoreUserContext>(),
                                                          std::move(remoteRequest));
}

Ref<VnBookStoreContext> VnBookStoreUserContext::bookstore() const {
    auto bookstore = context();
    // Unlike context(), this method treats a closed bookstore as a programming error rather than
    // returning null.
    PLAT_ASSERT(bookstore, "The user context's bookstore context has been closed");
    return bookstore;
}

Ref<VnClientServiceSession> VnBookStoreUserContext::serviceSession() const {
    return bookstore()->serviceSession();
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForBorrowBook(const Ref<VnInfo>& item) {
    // A null item gives an empty code to the service request.
    return gated(serviceSession()->newBorrowBook(item ? item->code() : std::nullopt));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForReserveBook(const Ref<VnInfo>& item) {
    return gated(serviceSession()->newReserveBook(item ? item->code() : std::nullopt));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForReturnBook(
    const Ref<VnMagazineIssueInfo>& item) {
    return gated(serviceSession()->newReturnBook(item ? item->itemCode_ : std::nullopt));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForCancelReserveBook(
    const std::optional<std::string>& bookCode) {
    return gated(serviceSession()->newCancelReserveBook(bookCode));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForClaimReserveBook(
    const std::optional<std::string>& itemCode) {
    return gated(serviceSession()->newClaimReserveBook(itemCode));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestforExtendBorrowBook(
    const std::optional<std::string>& itemCode) {
    return gated(serviceSession()->newExtendBorrowBook(itemCode));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetIssueInfo(
    const std::optional<std::string>& bookCode) {
    return gated(serviceSession()->newGetIssueInfo(bookCode));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetLibraryIssueInfo(
    const Ref<plat::Array>& bookCodes) {
    return gated(serviceSession()->newGetLibraryIssueInfos(bookCodes));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetProfileInfo() {
    return gated(serviceSession()->newGetProfileRequest());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetBorrowHistory(
    std::optional<plat::Date> startDate, std::optional<plat::Date> endDate) {
    return gated(serviceSession()->newGetBorrowHistory(startDate, endDate));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetCurrentReserveBookInfos() {
    return gated(serviceSession()->newGetCurrentReserveBookInfos());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForNeedClaimAction() {
    return gated(serviceSession()->newNeedClaimAction());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForNeedClaimActionBooks() {
    return gated(serviceSession()->newNeedClaimActionBooks());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetCurrentSubscription() {
    return gated(serviceSession()->newGetCurrentSubscription());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetSubscriptionOptions() {
    return gated(serviceSession()->newGetSubscriptionOptions());
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForReadBookNow(const Ref<VnInfo>& item) {
    // Not gated: it is returned unwrapped and does not wait for a sign-in.
    return serviceSession()->newReadBookNow(item ? item->code() : std::nullopt);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForPurchaseFreeBook(const Ref<VnInfo>& item) {
    return serviceSession()->newPurchaseFreeBook(item ? item->code() : std::nullopt);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForGetHistory(int32_t startIndex,
                                                                   int32_t length) {
    return serviceSession()->newGetHistory(startIndex, length);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForBookDetail(const Ref<VnInfo>& item) {
    return serviceSession()->newBookDetailRequestWithCode(item ? item->code() : std::nullopt);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForUnSubscriptionWithSubscriptionInfo(
    const Ref<VnUserSubscriptionInfo>& subscription) {
    // With no subscription, 0 is sent as the subscription ID.
    return gated(serviceSession()->unSubscriptionRequestWithSubscriptionId(
        subscription ? subscription->renewSubId_ : 0));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForCheckingNeedPurchase(
    const Ref<VnPriceInfo>& priceInfo) {
    // A price record is required, since its purchase code is read directly.
    PLAT_PARAMETER_ASSERT(priceInfo);
    return gated(
        serviceSession()->newCanRedeemProductRequestWithPurchaseCode(priceInfo->purchaseCode_));
}

std::string VnBookStoreUserContext::mobilePurchaseReceipt(
    const std::string& msisdn, const std::optional<std::string>& promotionCode) {
    // Format is "1.0;" then the msisdn, then ";" and the code when a promotion code is given. For
    // example, msisdn "123" with promotion code "P" gives "1.0;123;P", which is then
    // Base64-encoded as bytes.
    const std::string receipt =
        promotionCode ? "1.0;" + msisdn + ";" + *promotionCode : "1.0;" + msisdn;
    return DataSupport::Base64Encode(
        std::span(reinterpret_cast<const uint8_t*>(receipt.data()), receipt.size()));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMobilePurchaseConfirmationWithProductType(
    const std::string& productType, const std::string& msisdn,
    const std::optional<std::string>& promotionCode) {
    // The purchase code is left empty; the product type and the encoded receipt identify the
    // purchase.
    return gated(serviceSession()->newPurchaseProductRequestWithPurchaseCode(
        std::string(), productType, mobilePurchaseReceipt(msisdn, promotionCode)));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMobileOneTimePasswordWithOperator(
    const std::string& mobileOperator, const std::string& msisdn,
    const std::string& packageIdentifier) {
    return serviceSession()->newMobileOneTimePasswordRequestWithOperator(mobileOperator, msisdn,
                                                                         packageIdentifier);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMobileDataNumberDetection() {
    return serviceSession()->newMobileDataNumberDetectionRequest();
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForChangingPasswordWithOldPassword(
    const std::string& oldPassword, const std::string& newPassword) {
    // The old password is sent with this member's user name as the identity to change.
    return serviceSession()->newChangePasswordRequestWithUserAuthenticationInfo(
        VnUserAuthenticationInfo::infoWithUserNamePassword(userId_->userName(), oldPassword),
        newPassword);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForLumoCardLatestUserPointsRecord() {
    return serviceSession()->newLumoCardLatestUserPointsRecordRequest();
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForLumoCardBindingWithCardNumber(
    const std::string& cardNumber, const std::string& dateOfBirthYYYYMMDD,
    const std::string& identificationNumber) {
    return serviceSession()->newLumoCardBindingWithCardNumber(cardNumber, dateOfBirthYYYYMMDD,
                                                              identificationNumber);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForAPNSPushTokenRegistration(
    const std::optional<std::string>& deviceToken) {
    return gated(serviceSession()->newRegisterAPNSTokenRequest(deviceToken));
}

Ref<VnRequestContext> VnBookStoreUserContext::followRequest(const std::string& code,
                                                            int32_t followType, bool isFollow) {
    // Sends 0 as the account ID while no account record has been received.
    const int32_t accountId = accountInfo_ ? accountInfo_->userId_ : 0;
    return gated(serviceSession()->newFollowRequestWithUserFollowInputParams(
        VnUserFollowInputParams::initWithUserID(accountId, code, followType, isFollow)));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowBookCategory(const std::string& code,
                                                                           bool isFollow) {
    return followRequest(code, VnFollowTypeBookCategory, isFollow);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowMagazineCategory(
    const std::string& code, bool isFollow) {
    return followRequest(code, VnFollowTypeMagazineCategory, isFollow);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowAuthor(const std::string& code,
                                                                     bool isFollow) {
    return followRequest(code, VnFollowTypeAuthor, isFollow);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowPublisher(const std::string& code,
                                                                        bool isFollow) {
    return followRequest(code, VnFollowTypePublisher, isFollow);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForTransferBooksFromCurrentDeviceLibrary() {
    // The source is the current device's ID, so the device library's books move to the member.
    auto remote = serviceSession()->newTransferUserBooksRequestWithSourceUserAuthenticationInfo(
        VnUserAuthenticationInfo::infoWithDeviceId(VndUDID::value()));
    // The proxy reports back through the "transfer_" prefix. It stays in activeRequests_ until
    // then, so the destructor can cancel it.
    auto proxy = remote->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "transfer_");
    activeRequests_.insert(proxy);
    return proxy;
}

void VnBookStoreUserContext::transfer_requestProxy_request_willNotify_didFinishWithResult(
    Ref<VnRequestContext> proxy, Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    auto answer = result->returnValue().as<VnTransferUserBooksReturnValue>();
    // The take-over runs only when both the request and the service's own success flag succeed.
    // The proxy is dropped from the active set in every case.
    if (result->succeed() && answer && answer->isSuccess_)
        takeOverDeviceLibrary();
    activeRequests_.erase(proxy);
}

void VnBookStoreUserContext::takeOverDeviceLibrary() {
    auto bookstore = context();
    // The default user has no other library to take over into, so it returns early.
    if (!bookstore || isDefault())
        return;
    auto device = bookstore->defaultUserContext();
    const std::pair<Ref<VnMagazineIssueDomain>, Ref<VnMagazineIssueDomain>> pairs[] = {
        {device->libraryDomain(), libraryDomain_},
        {device->bookLibraryDomain(), bookLibraryDomain_}};
    for (const auto& pair : pairs) {
        const Ref<VnMagazineIssueDomain>& from = pair.first;
        const Ref<VnMagazineIssueDomain>& to = pair.second;
        // Takes a snapshot before clearing, so the items survive the source domain being emptied.
        VnInfoList moving = from->takeLocalSnapshot()->items();
        from->notifyItemsRemovedAll();
        // The device's own list forgets them too, or they would come back from its table.
        from->notifyUserInfoItemsRemovedAll();
        from->flushUserInfoItemsWritingCache();
        // Items the member already has are skipped. For example, if the device has A and B and the
        // member has B, only A is added.
        std::erase_if(moving, [&](const Ref<VnInfo>& item) { return to->containsInfo(item); });
        if (moving.empty())
            continue;
        to->notifyItemsAddOrUpdate(moving);
        // The member's list keeps them across restarts: each needs its per-user record.
        to->notifyUserItemsAddOrUpdate(moving);
        to->flushUserInfoItemsWritingCache();
    }
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForPromotionInfoWithStartIndex(
    int32_t startIndex, int32_t length, int32_t sortId) {
    return gated(storeRemoteSession_->requestForPromotionInfoWithStartIndex(
        startIndex, length, std::to_string(sortId)));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMessageInfoWithStartIndex(
    int32_t startIndex, int32_t length) {
    return gated(storeRemoteSession_->requestForMessageInfoWithStartIndex(startIndex, length));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowInfosWithFollowTypeIdArray(
    const std::vector<int32_t>& followTypes) {
    // Each follow type becomes a plat::Number in the array the store session takes.
    std::vector<plat::Value> types;
    for (int32_t type : followTypes)
        types.emplace_back(plat::Number::fromInt64(type, 'i'));
    return storeRemoteSession_->requestForFollowInfosWithFollowTypeIdArrays(
        plat::Array::make(std::move(types)));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForFollowInfosWithFollowTypeId(
    int32_t followType) {
    return requestForFollowInfosWithFollowTypeIdArray({followType});
}

namespace {
// The reviews of one page: page index x page size, page size long.
VnIndexRange reviewPage(int32_t pageIndex, int32_t reviewsPerPage) {
    // Negative values clamp to 0. For example, page 2 with 10 per page gives start 20 and length
    // 10, while page -1 gives start 0.
    const auto length = static_cast<uint64_t>(std::max(reviewsPerPage, 0));
    return {static_cast<uint64_t>(std::max(pageIndex, 0)) * length, length};
}
}  // namespace

Ref<VnRequestContext> VnBookStoreUserContext::requestForReviewOfMagazineCode(
    const std::string& code, int32_t pageIndex, int32_t reviewsPerPage) {
    return storeRemoteSession_->reviewSessionForMagazineCode(code)->requestForItemReviewInRange(
        reviewPage(pageIndex, reviewsPerPage));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForReviewOfMagazineIssueCode(
    const std::string& code, int32_t pageIndex, int32_t reviewsPerPage) {
    return storeRemoteSession_->reviewSessionForMagazineIssueCode(code)
        ->requestForItemReviewInRange(reviewPage(pageIndex, reviewsPerPage));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForRatingOfMagazineCode(
    const std::string& code) {
    return storeRemoteSession_->reviewSessionForMagazineCode(code)->requestForItemRating();
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForRatingOfMagazineIssueCode(
    const std::string& code) {
    return storeRemoteSession_->reviewSessionForMagazineIssueCode(code)->requestForItemRating();
}

Ref<VnRequestContext> VnBookStoreUserContext::submitItemRatingReview(
    const std::string& itemId, const Ref<VnStoreItemReview>& review) {
    return storeRemoteSession_->submitItemReviewWithItemId(itemId, review);
}

// ---- Pending redemptions ------------------------------------------------------------------------

std::vector<Ref<VnInfo>> VnBookStoreUserContext::pendingRedemptions() {
    // Returns what the table hands back from takeItems().
    return pendingRedemptionTable_->takeItems();
}

void VnBookStoreUserContext::addPendingRedemption(
    const Ref<VnBookStorePurchaseRequestRedeemInfo>& info) {
    // Flushed at once, so a pending redemption is on disk before the purchase goes on.
    pendingRedemptionTable_->addInfo(info);
    pendingRedemptionTable_->flushStorageWriting();
}

void VnBookStoreUserContext::removePendingRedemption(
    const Ref<VnBookStorePurchaseRequestRedeemInfo>& info) {
    // A record without a code removes nothing, but the table is still flushed.
    if (info && info->code())
        pendingRedemptionTable_->removeInfoByCode(*info->code());
    pendingRedemptionTable_->flushStorageWriting();
}

// ---- VnBookStoreUserRequest ---------------------------------------------------------------------

Ref<VnBookStoreUserRequest> VnBookStoreUserRequest::requestWithUserContext(
    const Ref<VnBookStoreUserContext>& userContext, Ref<VnRequestContext> remoteRequest) {
    return plat::autorelease(
        std::make_shared<VnBookStoreUserRequest>(userContext, std::move(remoteRequest)));
}

void VnBookStoreUserRequest::coreStart() {
    VnRequestContext::coreStart();
    // The user context is held weakly. If it has gone, the wrapper finishes with a failure through
    // the queued notification instead of starting anything.
    auto userContext = userContext_.lock();
    if (!userContext) {
        coreQueueNotifyFinishWithResult(
            VnRequestResult::failedResultWithErrorMessage("The user's session has ended"));
        return;
    }
    // The remote request goes through the gate, with this wrapper as its delegate.
    userContext->executeRequest(remoteRequest_, self(), "remoteRequest_");
}

void VnBookStoreUserRequest::coreCancel() {
    VnRequestContext::coreCancel();
    // Cancelling through the user context also drops the remote request from the parked set.
    // Without a context, it is cancelled directly.
    if (auto userContext = userContext_.lock())
        userContext->cancelRequest(remoteRequest_);
    else
        remoteRequest_->cancel();
}

void VnBookStoreUserRequest::remoteRequest_request_didFinishWithResult(
    Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    // The remote request's result becomes the wrapper's own result, unchanged.
    coreNotifyFinishWithResult(result);
}

void VnBookStoreUserRequest::remoteRequest_request_progressReport(Ref<VnRequestContext>,
                                                                  VnRequestProgress progress) {
    coreReportProgress(progress);
}

Ref<VnDataContext> VnBookStoreUserContext::userBookmarkDataContext() const {
    // Null when the bookmark store could not be opened in build().
    return userBookmarkDataContext_;
}
