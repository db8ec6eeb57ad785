/*
 * Keeps a member's list of magazine issues, or of books of one category, as per-user rows
 * (position, hidden, finished, read) in a table named after the list. On read, these rows are
 * joined with the catalogue records stored for the issue kind and shown through proxies. A refresh
 * is a VnMagazineIssueDomainUpdatingRequest: coreStart takes the list's mark, then
 * coreNotifyRemoteItemsAvailable compares the returned references with what is held, removes what
 * left, writes per-user rows and positions, and queues the codes whose full records must be
 * fetched. Those codes are fetched in batches, each started when the one before finishes, and
 * finishWithFetchedRecords stores the records and ends the request. The free Vn* checks refuse
 * malformed replies before anything is written.
 */
#include "vnlib/domain/lists/VnMagazineIssueDomain.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Collections.h"
#include "vnlib/dev/util/VndDiags.h"
#include "vnlib/domain/VnItemCode.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"
#include "vnlib/domain/lists/VnListItemFields.h"
#include "vnlib/domain/storage/VnBookStoreLocalStorage.h"
#include "vnlib/info/catalogue/VnMagazineIssueMetaInfo.h"
#include "vnlib/info/catalogue/VnPageInfo.h"
#include "vnlib/service/v2/VnMetaInfosRequestFactory.h"
#include "vnlib/service/v3/VnStoreRemoteSession.h"

// The selector registered for the updating request is the one a batch started with the delegate
// prefix "magazineIssueInfo_" finishes on (see startLoadingByInfoCodes); the two names have to
// stay in step.
PLAT_DEFINE_CLASS(VnMagazineIssueDomain, VnDomain, PLAT_NO_METHODS)
PLAT_DEFINE_CLASS(VnMagazineIssueDomainUpdatingRequest, VnDomainUpdatingRequest, [](auto& c) {
    c.method("magazineIssueInfo_request:didFinishWithResult:",
             &VnMagazineIssueDomainUpdatingRequest::magazineIssueInfo_request_didFinishWithResult);
})

namespace {

using Proxy = VnMagazineIssueInfoProxy;

// Unwraps each listed item to its catalogue record; items that are not proxies of a record are
// left out, so the result may be shorter than the input.
std::vector<Ref<VnMagazineIssueInfo>> recordsOf(const VnInfoList& items) {
    std::vector<Ref<VnMagazineIssueInfo>> records;
    for (const auto& item : items) {
        if (auto record = Proxy::recordOf(item))
            records.push_back(std::move(record));
    }
    return records;
}

// The references of a list are kept as they came (see VnRequestContext::keepsReceivedText): a
// list of thousands is read in one pass over each reference.
Ref<VnRequestContext> keepingText(Ref<VnRequestContext> request) {
    // A null request is passed through unchanged, so callers may wrap a factory's answer without
    // checking it first.
    if (request)
        request->setKeepsReceivedText(true);
    return request;
}

// The constructor's first items request: the list of the given kind, narrowed to one magazine when
// a code is given, asked with the range {0, 0}; ranged refreshes build their own in
// updateRequestWithRange.
Ref<VnRequestContext> metaIssueRequest(const Ref<VnBookStoreUserContext>& userContext,
                                       const std::string& kind,
                                       const std::optional<std::string>& magazineCode) {
    PLAT_PARAMETER_ASSERT(userContext);
    return keepingText(userContext->requestFactoryForIssueKind(kind)
                           .requestForMetaMagazineIssueInfosWithMagazineType(kind, magazineCode,
                                                                             VnIndexRange{0, 0}));
}

}  // namespace

// Returns null when the reply is nil, null, or a list whose every element is a VnInfo with a
// usable code that came as text; otherwise a failed result naming the first offending element. A
// nil batch reply therefore passes here and is caught later as missing codes.
Ref<VnRequestResult> VnRejectUnusableCodes(const plat::Value& reply, const char* what) {
    auto list = reply.array();
    // A reply that is present but is not a list is refused outright; a nil one is left to
    // VnRejectMissingList where the caller wants it refused.
    if (!reply.isNilOrNull() && !list) {
        return VnRequestResult::failedResultWithErrorMessage(
            std::string("The ") + what + " is not a list: " + reply.description());
    }
    if (!list)
        return nullptr;
    Ref<VnRequestResult> rejected;
    // Returning false stops the walk, so only the first bad element is reported: for [good, bad1,
    // bad2] the message names bad1.
    list->enumerate([&](const plat::Value& element) {
        auto info = element.as<VnInfo>();
        if (info && info->code() && VnIsUsableItemCode(*info->code()) && info->codeCameAsText())
            return true;
        rejected = VnRequestResult::failedResultWithErrorMessage(
            std::string("The ") + what + " holds an element without a usable code: " +
            (info ? info->description() : element.description()));
        return false;
    });
    return rejected;
}

// Refuses a nil reply and a list holding a null element; a reply that is present but not a list
// passes here and is left to VnRejectUnusableCodes.
Ref<VnRequestResult> VnRejectMissingList(const plat::Value& reply, const char* what) {
    if (reply.isNilOrNull())
        return VnRequestResult::failedResultWithErrorMessage(std::string("The ") + what +
                                                             " is missing from the reply");
    bool holdsNull = false;
    if (auto list = reply.array()) {
        list->enumerate([&](const plat::Value& element) {
            // Overwritten for each element, but the walk stops as soon as it turns true, so it
            // ends true only if some element was null.
            holdsNull = element.isNilOrNull();
            return !holdsNull;
        });
    }
    if (!holdsNull)
        return nullptr;
    return VnRequestResult::failedResultWithErrorMessage(std::string("The ") + what +
                                                         " holds a null element");
}

// Keeps, in their order, only records whose code was asked for; a null record, one without a code
// or one for an unasked code is traced and dropped. Repeats of an asked code are all kept here and
// merged in finishWithFetchedRecords.
VnInfoList VnKeepAskedRecords(const VnInfoList& records, const VnCodeSet& asked) {
    VnInfoList kept;
    for (const auto& record : records) {
        if (record && record->code() && asked.contains(*record->code())) {
            kept.push_back(record);
            continue;
        }
        VND_TRACE("Error", "Dropped a record that was not asked for: %s",
                  record ? record->code().value_or("(no code)").c_str() : "(null)");
    }
    return kept;
}

// Returns null when every asked code has a record, else a failed result counting the missing
// codes. With seven missing, a to g, the message reads "did not bring back 7 of the items asked
// for: a, b, c, d, e, ...".
Ref<VnRequestResult> VnRejectMissingAskedCodes(const std::vector<std::string>& asked,
                                               const VnInfoList& records) {
    VnCodeSet answered(records.size());
    for (const auto& record : records) {
        if (record && record->code())
            answered.insert(*record->code());
    }
    std::string missing;
    size_t count = 0;
    for (const auto& code : asked) {
        if (answered.contains(code))
            continue;
        // Every missing code is counted; only the first five are named.
        if (++count <= 5)
            missing += (missing.empty() ? "" : ", ") + code;
    }
    if (count == 0)
        return nullptr;
    return VnRequestResult::failedResultWithErrorMessage(
        "The batch did not bring back " + std::to_string(count) +
        " of the items asked for: " + missing + (count > 5 ? ", ..." : ""));
}

// ---- VnMagazineIssueDomain ---------------------------------------------------------------------

VnMagazineIssueDomain::VnMagazineIssueDomain(const Ref<VnBookStoreUserContext>& userContext,
                                             std::string issueKind,
                                             std::optional<std::string> magazineCode)
    : VnDomain(userContext, VnMagazineIssueInfo::classObject(),
               metaIssueRequest(userContext, issueKind, magazineCode)),
      magazineCode_(std::move(magazineCode)),
      issueKind_(std::move(issueKind)) {}

// A list of books of a category: the Libraries category maps to the library issue kind, any other
// category to the shops kind. The constructor's meta-issue request is replaced by a category
// request before the domain is returned.
Ref<VnMagazineIssueDomain> VnMagazineIssueDomain::bookList(
    const Ref<VnBookStoreUserContext>& userContext, const std::string& bookCategory,
    std::optional<std::string> keyword) {
    const std::string kind = bookCategory == VnBookCategory_Libraries ? VnMagazineIssueKind_Library
                                                                      : VnMagazineIssueKind_Shops;
    auto domain = std::make_shared<VnMagazineIssueDomain>(userContext, kind);
    // Set before anything reads it, since persistentStorageTableName and updateRequestWithRange
    // choose by it.
    domain->bookCategory_ = bookCategory;
    domain->replaceItemsRequest(keepingText(
        userContext->requestFactoryForIssueKind(kind).requestForMetaBookInfosWithCategoryCode(
            bookCategory, keyword)));
    // Moved only after the request above was built from it; moving earlier would hand the request
    // a moved-from keyword.
    domain->keyword_ = std::move(keyword);
    return domain;
}

Ref<VnBookStoreUserContext> VnMagazineIssueDomain::bookStoreUserContext() const {
    return std::dynamic_pointer_cast<VnBookStoreUserContext>(userContext());
}

// The per-user table name is "Books.<category>" for a book list, "<kind>.<magazine>" for one
// magazine, or "<kind>" otherwise, with "." and the keyword's VnSafeTableText appended when a
// keyword is set. For example, kind "K" and magazine "M" with no keyword give "K.M". Lists that
// reach the same name share one table.
std::string VnMagazineIssueDomain::persistentStorageTableName() const {
    std::string name;
    if (bookCategory_)
        name = "Books." + *bookCategory_;
    else if (magazineCode_)
        name = issueKind_ + "." + *magazineCode_;
    else
        name = issueKind_;
    if (keyword_)
        name += "." + VnSafeTableText(*keyword_);
    return name;
}

// Asserts that the user context is still open; itemsFromPersistentStorage checks this first and
// returns nothing instead.
Ref<VnLocalDataTable> VnMagazineIssueDomain::userIssueInfoDataTable() const {
    auto userContext = bookStoreUserContext();
    PLAT_ASSERT(userContext, "The list's user context has been closed");
    return userContext->userStorage()->userArchive()->tableWithName(
        persistentStorageTableName(), VnUserMagazineIssueInfo::classObject());
}

// Builds fresh per-user rows from the flags the proxied records carry (hidden, finished, read) and
// each item's sort index. Items without a record or a code are skipped, so every returned row has
// a code.
std::vector<Ref<VnUserMagazineIssueInfo>> VnMagazineIssueDomain::convertToUserInfo(
    const VnInfoList& items) const {
    std::vector<Ref<VnUserMagazineIssueInfo>> userInfos;
    for (const auto& item : items) {
        auto record = Proxy::recordOf(item);
        if (!record || !record->code())
            continue;
        auto userInfo = VnUserMagazineIssueInfo::itemWithMagazineIssueCode(*record->code());
        userInfo->setHiddenFromLibrary(record->hiddenFromLibrary_);
        userInfo->setSortIndex(VnSortIndexOf(item));
        userInfo->setFinished(record->finished_);
        userInfo->setReaded(record->readed_);
        userInfos.push_back(std::move(userInfo));
    }
    return userInfos;
}

// Wraps the record in a new proxy. The per-user flags are written onto the record itself, so every
// holder of that record sees them, while the sort index goes on the proxy. With no per-user row,
// the flags become false and the sort index 0.
Ref<VnMagazineIssueInfoProxy> VnMagazineIssueDomain::proxyWithInfo(
    const Ref<VnMagazineIssueInfo>& info, const Ref<VnUserMagazineIssueInfo>& userInfo) const {
    auto proxy = std::make_shared<VnMagazineIssueInfoProxy>(info);
    info->hiddenFromLibrary_ = userInfo && userInfo->hiddenFromLibrary();
    proxy->setSortIndex(userInfo ? userInfo->sortIndex() : 0);
    info->finished_ = userInfo && userInfo->finished();
    info->readed_ = userInfo && userInfo->readed();
    // The item's kind follows its record's type; nothing to set here.
    return proxy;
}

// Codes come from the per-user table, their catalogue records are preloaded in one call, and each
// record is proxied with its row. Rows whose record is not in the catalogue, or belongs to another
// magazine when the list is narrowed to one, are left out; the result is ordered by sort index.
VnInfoList VnMagazineIssueDomain::itemsFromPersistentStorage() {
    auto userContext = bookStoreUserContext();
    if (!userContext)
        return {};
    auto catalogue = userContext->userStorage()->dataTableForMagazineIssueKind(issueKind_);
    if (!catalogue)
        return {};
    const auto userInfos = userIssueInfoDataTable()->takeItems();
    std::vector<std::string> codes;
    for (const auto& userInfo : userInfos) {
        if (userInfo->code())
            codes.push_back(*userInfo->code());
    }
    catalogue->preloadItemsWithCodes(codes);
    VnInfoList items;
    for (const auto& userInfo : userInfos) {
        if (!userInfo->code())
            continue;
        auto record = std::dynamic_pointer_cast<VnMagazineIssueInfo>(
            catalogue->infoForCode(*userInfo->code()));
        if (!record || (magazineCode_ && record->headCode_ != magazineCode_))
            continue;
        items.push_back(
            proxyWithInfo(record, std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(userInfo)));
    }
    return VnSortedBySortIndex(std::move(items));
}

// Brings the held list in line with changed per-user rows. For example, held [a, b, c] with table
// rows for a and b only, and userInfos [b, d]: a stays as it was, b is proxied anew, c leaves, and
// d joins if the catalogue holds its record; the result is then sorted.
void VnMagazineIssueDomain::updateHeldItemsWithUserInfos(
    const std::vector<Ref<VnUserMagazineIssueInfo>>& userInfos) {
    auto table = userIssueInfoDataTable();
    // Held items keep their place in the table: a changed one is listed anew with its per-user
    // record, one whose per-user record is gone leaves, a code is listed once.
    VnInfoList items;
    std::unordered_set<std::string_view> listed;
    // With nothing held, listed stays empty and every incoming code counts as joining.
    if (const auto& held = VnDomain::items(); !held.empty()) {
        std::unordered_set<std::string_view> changed(userInfos.size());
        for (const auto& userInfo : userInfos) {
            if (userInfo && userInfo->code())
                changed.insert(*userInfo->code());
        }
        for (const auto& item : held) {
            auto record = Proxy::recordOf(item);
            // A held item without a record or code, or a repeat of a code already listed, is
            // dropped here.
            if (!record || !item->code() || !listed.insert(*item->code()).second)
                continue;
            auto userInfo = std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(
                table->infoForCode(*item->code()));
            // The item's per-user row is no longer in the table, so the item leaves the list.
            if (!userInfo)
                continue;
            items.push_back(changed.contains(*item->code()) ? proxyWithInfo(record, userInfo)
                                                            : item);
        }
    }
    // Codes new to the list join with the catalogue record stored for them, if any (an empty
    // catalogue, as at a first refresh, has none to look up).
    std::vector<std::string_view> joining;
    for (const auto& userInfo : userInfos) {
        if (userInfo && userInfo->code() && !listed.contains(*userInfo->code()))
            joining.emplace_back(*userInfo->code());
    }
    // The context and catalogue are looked up only when some code joins.
    auto userContext = joining.empty() ? nullptr : bookStoreUserContext();
    auto catalogue = userContext
                         ? userContext->userStorage()->dataTableForMagazineIssueKind(issueKind_)
                         : nullptr;
    if (catalogue && catalogue->dataContext()->itemCount() > 0) {
        std::vector<std::string> missing;  // each code once
        std::unordered_set<std::string_view> seen(joining.size());
        // joining names a code twice when userInfos does; here each code is looked up and listed
        // once.
        for (const auto code : joining) {
            if (seen.insert(code).second)
                missing.emplace_back(code);
        }
        catalogue->preloadItemsWithCodes(missing);
        for (const auto& code : missing) {
            auto record =
                std::dynamic_pointer_cast<VnMagazineIssueInfo>(catalogue->infoForCode(code));
            if (!record || (magazineCode_ && record->headCode_ != magazineCode_))
                continue;
            // notifyUserInfoItemsAddOrUpdate writes the rows to the table before it calls this, so
            // a joining code's row is found here.
            if (auto userInfo =
                    std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(table->infoForCode(code)))
                items.push_back(proxyWithInfo(record, userInfo));
        }
    }
    // The order storage gives: by position, then by code (every item here has one: held ones
    // were checked, joining ones are listed by their record's code).
    std::vector<std::tuple<int32_t, std::string_view, size_t>> keys;
    keys.reserve(items.size());
    // Keys are sorted rather than items, and the index points back to the item to move. For
    // example, (2,"b",0), (1,"c",1) and (1,"a",2) sort to a, c, b.
    for (size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(VnSortIndexOf(items[i]), std::string_view(*items[i]->code()), i);
    std::sort(keys.begin(), keys.end());
    VnInfoList sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(items[std::get<2>(key)]));
    replaceItemsCacheWithItems(sorted);
}

// Picks the snapshot record with the latest issue date. A record without a date counts as the
// default date, and because of <= a later record in the snapshot wins a tie. Non-record items are
// skipped; the result is null when none is left.
Ref<VnMagazineIssueInfo> VnMagazineIssueDomain::latestIssueFromSnapshot() {
    Ref<VnMagazineIssueInfo> latest;
    const auto snapshot = takeLocalSnapshot();
    for (const auto& item : snapshot->items()) {
        auto record = Proxy::recordOf(item);
        if (record && (!latest || latest->issueDate().value_or(plat::Date{}) <=
                                      record->issueDate().value_or(plat::Date{})))
            latest = record;
    }
    return latest;
}

// Writes the records to this issue kind's catalogue (skipped when the user context is closed) and
// replaces the held list with exactly these items, sorted by sort index.
void VnMagazineIssueDomain::persistItems(const VnInfoList& items) {
    if (auto userContext = bookStoreUserContext())
        userContext->userStorage()->persistMagazineIssueInfos(recordsOf(items), issueKind_);
    replaceItemsCacheWithItems(VnSortedBySortIndex(items));
}

// The same catalogue write, but the held list is kept and only re-sorted; the items given are not
// added to it here.
void VnMagazineIssueDomain::persistAddOrUpdateItems(const VnInfoList& items) {
    if (auto userContext = bookStoreUserContext())
        userContext->userStorage()->persistMagazineIssueInfos(recordsOf(items), issueKind_);
    replaceItemsCacheWithItems(VnSortedBySortIndex(VnDomain::items()));
}

// Each incoming record is proxied with the per-user row the table holds for it; with no row, the
// flags are default and the index is 0. After the base class takes the proxies, records carrying a
// page array have their page table replaced with those pages and written out at once.
void VnMagazineIssueDomain::notifyItemsAddOrUpdate(const VnInfoList& incoming) {
    auto table = userIssueInfoDataTable();
    VnInfoList proxies;
    for (const auto& item : incoming) {
        auto record = Proxy::recordOf(item);
        if (!record || !record->code())
            continue;
        proxies.push_back(proxyWithInfo(record, std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(
                                                    table->infoForCode(*record->code()))));
    }
    VnDomain::notifyItemsAddOrUpdate(proxies);
    auto userContext = bookStoreUserContext();
    for (const auto& proxy : proxies) {
        auto record = Proxy::recordOf(proxy);
        // Pages are written only for records that carry a page array, and only while the user
        // context is open.
        if (!record->pageArray_ || !userContext)
            continue;
        auto pageTable = userContext->pageDataTableForIssueInfo(record);
        pageTable->replaceWithNewItems(VnInfoListFromArray(record->pageArray_));
        pageTable->flushStorageWriting();
    }
}

// Removes each code's per-user row once, since the set drops repeats, then drops the held items
// with those codes. The table is not flushed here; coreNotifyRemoteItemsAvailable flushes after
// all its writes.
void VnMagazineIssueDomain::notifyUserInfoItemsRemove(
    const std::vector<Ref<VnUserMagazineIssueInfo>>& userInfos) {
    auto table = userIssueInfoDataTable();
    std::set<std::string> removed;
    for (const auto& userInfo : userInfos) {
        if (userInfo && userInfo->code() && removed.insert(*userInfo->code()).second)
            table->removeInfoByCode(*userInfo->code());
    }
    // One pass over the held list, however many items leave.
    std::erase_if(VnDomain::items(), [&](const Ref<VnInfo>& item) {
        return item->code() && removed.contains(*item->code());
    });
}

// Empties the per-user table and the held items together, so a later read from storage starts with
// nothing.
void VnMagazineIssueDomain::notifyUserInfoItemsRemovedAll() {
    userIssueInfoDataTable()->replaceWithNewItems({});
    clearItemsCache();
}

// Writes the rows. For the member's library list only, it also tells her context which codes the
// list stores, which of them are new to the table, and the list's mark. The held list is brought
// in line only when it has already been read from storage.
void VnMagazineIssueDomain::notifyUserInfoItemsAddOrUpdate(
    const std::vector<Ref<VnUserMagazineIssueInfo>>& userInfos, std::optional<uint64_t> listedAt) {
    auto table = userIssueInfoDataTable();
    // Only one of the member's libraries tells her context what it stores.
    const auto userContext = bookStoreUserContext();
    const bool library = userContext && userContext->isLibrary(*this);
    std::vector<std::string> codes;
    std::vector<std::string> joining;
    if (library) {
        for (const auto& userInfo : userInfos) {
            if (!userInfo || !userInfo->code())
                continue;
            codes.push_back(*userInfo->code());
            // Checked before updateWithInfos below, because afterwards every code would be in the
            // table and none would count as joining.
            if (!table->infoForCode(*userInfo->code()))
                joining.push_back(*userInfo->code());
        }
    }
    table->updateWithInfos(VnInfoList(userInfos.begin(), userInfos.end()));
    // codes is non-empty only on the library path, where userContext was found to be non-null.
    if (!codes.empty())
        userContext->libraryItemsStored(codes, joining, listedAt);
    // A list not read yet is read with these records on first use.
    if (loadedFromPersistentStorage())
        updateHeldItemsWithUserInfos(userInfos);
}

void VnMagazineIssueDomain::flushUserInfoItemsWritingCache() {
    userIssueInfoDataTable()->flushStorageWriting();
}

void VnMagazineIssueDomain::notifyUserItemsAddOrUpdate(const VnInfoList& items,
                                                       std::optional<uint64_t> listedAt) {
    notifyUserInfoItemsAddOrUpdate(convertToUserInfo(items), listedAt);
}

// Unlike notifyUserInfoItemsRemove, this writes to storage at once and leaves the held items
// untouched. Every row from convertToUserInfo has a code, so the dereference below holds.
void VnMagazineIssueDomain::notifyUserItemsRemoved(const VnInfoList& items) {
    auto table = userIssueInfoDataTable();
    for (const auto& userInfo : convertToUserInfo(items))
        table->removeInfoByCode(*userInfo->code());
    table->flushStorageWriting();
}

// Membership is decided by the per-user table, not by the held items, so an item counts as
// contained even before the list is read.
bool VnMagazineIssueDomain::containsInfo(const Ref<VnInfo>& info) const {
    return info && info->code() && userIssueInfoDataTable()->infoForCode(*info->code()) != nullptr;
}

Ref<VnLocalSnapshot> VnMagazineIssueDomain::takeLocalUserItemSnapshot() const {
    return VnLocalSnapshot::snapshotsWithItems(userIssueInfoDataTable()->takeItems(),
                                               plat::Date::now());
}

// Gives the mark the list's answer is noted under. While the items request is running, every
// refresh shares the mark taken when that request was sent; once it has stopped, a new start takes
// a fresh, later mark. Returns null when the user context is closed.
std::optional<uint64_t> VnMagazineIssueDomain::markListAsked() {
    const auto userContext = bookStoreUserContext();
    if (!userContext)
        return std::nullopt;
    const auto& running = itemsRequest();
    if (!listAskedAt_ || !running || !running->running())
        listAskedAt_ = userContext->markRequestSent();
    return listAskedAt_;
}

// A book list asks by category and keyword, any other list by kind and magazine, both for the
// given range. Null elements are kept in the reply, so rejectRemoteValue's null-element check sees
// them.
Ref<VnRequestContext> VnMagazineIssueDomain::updateRequestWithRange(VnIndexRange range) {
    auto userContext = bookStoreUserContext();
    PLAT_ASSERT(userContext, "The list's user context has been closed");
    auto& factory = userContext->requestFactoryForIssueKind(issueKind_);
    auto request = bookCategory_ ? factory.requestForMetaBookInfosWithCategoryCode(bookCategory_,
                                                                                   keyword_, range)
                                 : factory.requestForMetaMagazineIssueInfosWithMagazineType(
                                       issueKind_, magazineCode_, range);
    if (request)
        request->setKeepsNullElements(true);
    return keepingText(request);
}

// A ranged refresh compares against an empty previous snapshot; in coreNotifyRemoteItemsAvailable
// the range decides whether the stored rows are cleared.
Ref<VnDomainUpdatingRequest> VnMagazineIssueDomain::requestForUpdateWithRange(VnIndexRange range) {
    auto request = std::make_shared<VnMagazineIssueDomainUpdatingRequest>(
        self<VnDomain>(), updateRequestWithRange(range), VnLocalSnapshot::empty());
    request->setUpdateRange(range);
    return plat::autorelease(std::move(request));
}

// Negative values are clamped to zero: start -3 with length 10 asks for {0, 10}.
Ref<VnDomainUpdatingRequest> VnMagazineIssueDomain::requestForUpdateWithStartIndex(int32_t start,
                                                                                   int32_t length) {
    return requestForUpdateWithRange(
        {static_cast<uint64_t>(std::max(start, 0)), static_cast<uint64_t>(std::max(length, 0))});
}

// The full refresh compares with the given snapshot. It carries whether the list is of books,
// which picks the request that fetches records, and whether it is of the library kind.
Ref<VnDomainUpdatingRequest> VnMagazineIssueDomain::makeDomainUpdatingRequest(
    Ref<VnLocalSnapshot> previousSnapshot) {
    auto request = std::make_shared<VnMagazineIssueDomainUpdatingRequest>(
        self<VnDomain>(), "itemsRequestFactory:", std::move(previousSnapshot));
    request->setIsBook(bookCategory_.has_value());
    request->setIsLibrary(issueKind_ == VnMagazineIssueKind_Library);
    return request;
}

// ---- VnMagazineIssueDomainUpdatingRequest -------------------------------------------------------

Ref<VnMagazineIssueDomain> VnMagazineIssueDomainUpdatingRequest::issueDomain() const {
    return std::static_pointer_cast<VnMagazineIssueDomain>(domain());
}

// True when the held item must be fetched again: the reference has no hash, the hashes differ, the
// held item is not a record proxy, or its book kind differs from this request's. Equal hashes with
// the same book kind leave the item as it is.
bool VnMagazineIssueDomainUpdatingRequest::checkUpdateWithRemoteInfo(
    const Ref<VnInfo>& reference, const Ref<VnInfo>& held) const {
    const auto& referenceHash = VnHashOf(reference);
    if (!referenceHash || referenceHash != VnHashOf(held))
        return true;
    auto record = Proxy::recordOf(held);
    return !record || record->bookKind() != bookKind();
}

// A reference counts as moved only when its sort index differs from the per-user row's.
bool VnMagazineIssueDomainUpdatingRequest::checkSortIndexUpdate(const Ref<VnInfo>& reference,
                                                                const Ref<VnInfo>& userInfo) {
    return VnSortIndexOf(reference) != VnSortIndexOf(userInfo);
}

// For each info with a code, returns the table's own row object when there is one, else a fresh
// row taking the info's sort index. Infos without a code are skipped.
std::vector<Ref<VnUserMagazineIssueInfo>> VnMagazineIssueDomainUpdatingRequest::userItemsByInfos(
    const VnInfoList& infos) const {
    auto table = issueDomain()->userIssueInfoDataTable();
    std::vector<Ref<VnUserMagazineIssueInfo>> userInfos;
    for (const auto& info : infos) {
        if (!info || !info->code())
            continue;
        auto userInfo =
            std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(table->infoForCode(*info->code()));
        if (!userInfo) {
            userInfo = VnUserMagazineIssueInfo::itemWithMagazineIssueCode(*info->code());
            userInfo->setSortIndex(VnSortIndexOf(info));
        }
        userInfos.push_back(std::move(userInfo));
    }
    return userInfos;
}

// Of the new references, keeps those whose stored catalogue record is missing or has another hash;
// a new reference whose record is stored unchanged is not fetched again.
VnChangeList VnMagazineIssueDomainUpdatingRequest::filterForNeedUpdatedMetaInfo(
    const VnChangeList& changes) {
    std::vector<std::string> codes;
    for (const auto& change : changes) {
        if (change->updatedData()->code())
            codes.push_back(*change->updatedData()->code());
    }
    const auto held = VnInfoMapByCode(domain()->takeLocalSnapshotForCodes(codes)->items());
    VnChangeList needed;
    for (const auto& change : changes) {
        auto found = held.find(change->updatedData()->code());
        if (found == held.end() || VnHashOf(found->second) != VnHashOf(change->updatedData()))
            needed.push_back(change);
    }
    return needed;
}

// A missing list and null elements are checked first, so a list holding a null reports the null
// rather than an unusable code.
Ref<VnRequestResult> VnMagazineIssueDomainUpdatingRequest::rejectRemoteValue(
    const plat::Value& value) const {
    if (auto missing = VnRejectMissingList(value, "reference list"))
        return missing;
    return VnRejectUnusableCodes(value, "reference list");
}

void VnMagazineIssueDomainUpdatingRequest::coreNotifyRemoteItemsAvailable(
    const VnInfoList& references) {
    // Nothing is written when the context or its storage is closed; by then the request has
    // already finished with a failure.
    if (endedWithNowhereToKeep())
        return;
    auto domain = issueDomain();
    // The full length comes from the first reference when that reference is a meta record;
    // otherwise it stays 0.
    fullLengthItemCount_ = 0;
    if (!references.empty()) {
        if (auto first = std::dynamic_pointer_cast<VnMagazineIssueMetaInfo>(references.front()))
            fullLengthItemCount_ = first->totalResultLength_;
    }

    const VnIndexRange range = updateRange();
    std::unordered_set<std::string_view> heldCodes;
    bool heldWithoutCode = false;
    const auto userRecords = domain->takeLocalUserItemSnapshot();
    for (const auto& userInfo : userRecords->items()) {
        if (userInfo->code())
            heldCodes.insert(*userInfo->code());
        else
            heldWithoutCode = true;
    }
    // Distinct codes, with all code-less rows counting as one.
    const uint64_t held = heldCodes.size() + (heldWithoutCode ? 1 : 0);
    const bool intersects = range.length > 0 && held > 0 && range.location < held;
    // Decides whether the stored rows can be compared with this page. With 30 held rows, the range
    // {10, 20} intersects but does not cover, so every row is dropped and the page is compared
    // with an empty base, every reference counting as new. The range {0, 50} covers, and a
    // zero-length range never intersects; both compare with the previous snapshot.
    const bool covers = range.location == 0 && held <= range.location + range.length;
    Ref<VnLocalSnapshot> base = previousSnapshot();
    if (intersects && !covers) {
        domain->notifyUserInfoItemsRemovedAll();
        base = VnLocalSnapshot::empty();
    }

    const VnInfoIndexByCode referenceIndex(references);
    const auto changes = base->compareWithNewItems(
        references, referenceIndex, [this](const Ref<VnInfo>& n, const Ref<VnInfo>& o) {
            return checkUpdateWithRemoteInfo(n, o);
        });
    VnChangeList removed, added;
    // Kept until finishWithFetchedRecords, which pairs the fetched records with these references.
    modified_.clear();
    for (const auto& change : changes) {
        if (change->changeType() == VnDataChangeRecord::Removed)
            removed.push_back(change);
        else if (change->changeType() == VnDataChangeRecord::New)
            added.push_back(change);
        else
            modified_.push_back(change);
    }

    bool changed = false;
    // Removed items are reported to the delegate and their per-user rows deleted, unless
    // skipRemoving_ is set.
    if (!removed.empty() && !skipRemoving_) {
        notifyItemUpdateDelegate(VnDomainItemsRemovedSelector, removed);
        VnInfoList gone;
        for (const auto& change : removed)
            gone.push_back(change->originalData());
        domain->notifyUserInfoItemsRemove(userItemsByInfos(gone));
        changed = true;
    }
    if (!added.empty()) {
        changed = true;
        // New references join the fetch list only when their stored record is missing or outdated.
        for (auto& change : filterForNeedUpdatedMetaInfo(added))
            modified_.push_back(std::move(change));
    }
    std::vector<std::string> codes;
    VnInfoList toFetch;
    for (const auto& change : modified_) {
        // Every reference here has a code, because rejectRemoteValue refused any without a usable
        // one.
        codes.push_back(*change->updatedData()->code());
        toFetch.push_back(change->updatedData());
    }
    // A per-user record the table holds already, of an item the list holds, stays as it is: only
    // the others are written (and listed).
    std::vector<Ref<VnUserMagazineIssueInfo>> userInfos;
    if (!toFetch.empty()) {
        auto table = domain->userIssueInfoDataTable();
        const VnInfoIndexByCode listed(domain->items());
        for (auto& userInfo : userItemsByInfos(toFetch)) {
            // userItemsByInfos hands back the table's own object for a stored row, so the identity
            // test is false exactly when the row is stored. Such a row is written again only if
            // its item is not held in the list.
            if (table->infoForCode(*userInfo->code()) != userInfo ||
                !listed.contains(userInfo->code()))
                userInfos.push_back(std::move(userInfo));
        }
    }
    if (!userInfos.empty())
        domain->notifyUserInfoItemsAddOrUpdate(userInfos, listedAt_);

    // Positions: every per-user record takes its reference's sort index.
    const auto userSnapshot = domain->takeLocalUserItemSnapshot();
    // A second pass, after the writes above, compares the per-user rows with the references by
    // sort index. A moved row takes the reference's index on the stored object, and a reference
    // with no row gets a fresh one. Any difference, including a row with no reference, marks the
    // update as changed.
    const auto moves =
        userSnapshot->compareWithNewItems(references, referenceIndex, &checkSortIndexUpdate);
    std::vector<Ref<VnUserMagazineIssueInfo>> positions;
    for (const auto& change : moves) {
        changed = true;
        if (change->changeType() == VnDataChangeRecord::Modified) {
            auto userInfo =
                std::dynamic_pointer_cast<VnUserMagazineIssueInfo>(change->originalData());
            if (!userInfo)
                continue;
            userInfo->setSortIndex(VnSortIndexOf(change->updatedData()));
            positions.push_back(userInfo);
        } else if (change->changeType() == VnDataChangeRecord::New) {
            auto userInfo =
                VnUserMagazineIssueInfo::itemWithMagazineIssueCode(*change->updatedData()->code());
            userInfo->setSortIndex(VnSortIndexOf(change->updatedData()));
            positions.push_back(userInfo);
        }
    }
    if (!positions.empty())
        domain->notifyUserInfoItemsAddOrUpdate(positions, listedAt_);
    // One flush covers the removals and both writes above.
    domain->flushUserInfoItemsWritingCache();

    // A code listed twice is fetched once (one item, one stored row).
    VnCodeSet seen(codes.size());
    std::vector<std::string> unique;
    unique.reserve(codes.size());
    for (const auto& code : codes) {
        if (seen.insert(code).second)
            unique.push_back(code);
    }
    if (unique.size() != codes.size()) {
        std::string list;
        for (const auto& code : codes)
            list += (list.empty() ? "" : ", ") + code;
        VND_TRACE("Warning", "Duplicate book codes detected (%s)", list.c_str());
    }

    // With nothing to fetch, the list counts as refreshed now and the request ends with the
    // snapshot.
    if (unique.empty()) {
        domain->markUpdated();
        coreNotifyFinishWithResult(VnRequestResult::resultWithReturnValue(
            plat::Value::fromObject(finalSnapshot(changed)), nullptr));
        return;
    }
    // Sets up the batch chain for this round: the queue, the asked set that VnKeepAskedRecords
    // filters by, the fetched records and the failure flag.
    queryingInfoCodes_.assign(unique.begin(), unique.end());
    askedCodes_ = std::move(seen);
    resultItems_.clear();
    anyBatchFailed_ = false;
    startLoadingByInfoCodes();
}

Ref<VnUpdatedLocalSnapshot> VnMagazineIssueDomainUpdatingRequest::finalSnapshot(bool hasUpdated) {
    auto snapshot = takeLocalSnapshotWithUpdateFlag(hasUpdated);
    snapshot->setFullLengthItemCount(fullLengthItemCount_);
    return snapshot;
}

// Takes up to kBatchSize codes off the front of the queue, so with 3 codes left and a larger batch
// size it takes all 3. It remembers them in batchCodes_ for the missing-code check and starts one
// request, which finishes in magazineIssueInfo_request_didFinishWithResult. An empty queue starts
// nothing.
void VnMagazineIssueDomainUpdatingRequest::startLoadingByInfoCodes() {
    chainedRequest_.reset();
    if (queryingInfoCodes_.empty())
        return;
    const size_t n = std::min(kBatchSize, queryingInfoCodes_.size());
    std::vector<plat::Value> codes;
    batchCodes_.clear();
    for (size_t i = 0; i < n; ++i) {
        codes.emplace_back(queryingInfoCodes_.front());
        batchCodes_.push_back(std::move(queryingInfoCodes_.front()));
        queryingInfoCodes_.pop_front();
    }
    chainedRequest_ = makeBatchRequest(plat::Array::make(std::move(codes)));
    // Without a store session, the whole request ends failed and the codes still queued are not
    // fetched.
    if (!chainedRequest_) {
        coreNotifyFinishWithResult(
            VnRequestResult::failedResultWithErrorMessage("No store session to fetch items"));
        return;
    }
    // The records keep what they were loaded from as the reply's text.
    chainedRequest_->setKeepsReceivedText(true);
    chainedRequest_->startWithDelegate(self(), "magazineIssueInfo_");
}

Ref<VnRequestContext> VnMagazineIssueDomainUpdatingRequest::makeBatchRequest(
    const Ref<plat::Array>& codes) {
    auto session = domain()->storeRemoteSession();
    if (!session)
        return nullptr;
    return isBook_ ? session->newBookInfosRequestWithCodes(codes)
                   : session->newMagazineIssueInfosRequestWithCodes(codes);
}

// Returns true when the user context or its local storage is gone. In that case it drops the
// queued codes, the batch and the fetched records and finishes the request failed, so callers must
// return at once.
bool VnMagazineIssueDomainUpdatingRequest::endedWithNowhereToKeep() {
    const auto user = issueDomain()->bookStoreUserContext();
    if (user && user->userStorage()->localStorage())
        return false;
    queryingInfoCodes_.clear();
    chainedRequest_.reset();
    resultItems_.clear();
    coreNotifyFinishWithResult(VnRequestResult::failedResultWithErrorMessage(
        user ? "The list's storage has been closed" : "The list's user context has been closed"));
    return true;
}

void VnMagazineIssueDomainUpdatingRequest::magazineIssueInfo_request_didFinishWithResult(
    Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    // Holds the finishing batch alive through this call, since startLoadingByInfoCodes and
    // endedWithNowhereToKeep reset chainedRequest_.
    auto keep = chainedRequest_;
    if (endedWithNowhereToKeep())
        return;
    Ref<VnRequestResult> failure;
    // A batch fails when its request failed or its reply holds an element without a usable code;
    // nothing from a failed batch is kept.
    if (!result->succeed())
        failure = result;
    else
        failure = VnRejectUnusableCodes(result->returnValue(), "batch");
    if (!failure) {
        auto kept =
            VnKeepAskedRecords(itemsByRequestReturnValue(result->returnValue()), askedCodes_);
        // A batch that leaves out an asked item ends as a failed one that is not the last: what
        // came is kept and the list is not marked updated, so the next refresh asks again.
        if (auto missing = VnRejectMissingAskedCodes(batchCodes_, kept)) {
            VND_TRACE("Error", "%s", missing->errorMessage().value_or("").c_str());
            anyBatchFailed_ = true;
        }
        for (auto& record : kept)
            resultItems_.push_back(std::move(record));
        // Progress counts the records kept so far against those plus the codes still queued: 100
        // kept with 150 queued reports 100 of 250.
        coreReportProgress(VnRequestProgressMake(
            static_cast<float>(resultItems_.size()),
            static_cast<float>(resultItems_.size() + queryingInfoCodes_.size())));
    } else {
        anyBatchFailed_ = true;
        VND_TRACE("Error", "A batch of items failed: %s",
                  failure->errorMessage().value_or("").c_str());
    }
    // The next batch starts whether or not this one failed.
    if (!queryingInfoCodes_.empty()) {
        startLoadingByInfoCodes();
        return;
    }
    // Only the last batch's failure ends the request as failed; earlier failures only keep the
    // list from being marked updated.
    finishWithFetchedRecords(failure);
}

void VnMagazineIssueDomainUpdatingRequest::finishWithFetchedRecords(
    const Ref<VnRequestResult>& lastFailure) {
    auto domain = issueDomain();
    // Every modified reference and every kept record has a code (unusable ones were refused).
    std::unordered_map<std::string_view, const Ref<VnInfo>*> modifiedMap(modified_.size());
    for (const auto& change : modified_) {
        if (const auto& code = change->updatedData()->code())
            modifiedMap[*code] = &change->updatedData();
    }
    // One record per code, the last answer winning.
    VnInfoList records;
    records.reserve(resultItems_.size());
    std::unordered_map<std::string_view, size_t> position(resultItems_.size());
    // isNewspaper_ is tested first, so it wins over isBook_.
    const char* type = isNewspaper_ ? "Newspaper" : isBook_ ? "Book" : "Magazine";
    for (const auto& item : resultItems_) {
        auto* record = dynamic_cast<VnMagazineIssueInfo*>(item.get());
        if (!record || !record->code())
            continue;
        record->type_ = type;
        // The first occurrence keeps its place and a later one replaces it: a, b, a' gives [a',
        // b].
        auto [at, inserted] = position.try_emplace(*record->code(), records.size());
        if (inserted)
            records.push_back(item);
        else
            records[at->second] = item;
    }
    VnInfoList added;
    VnChangeList changed;
    for (const auto& record : records) {
        // A record paired with the reference it was fetched for is reported as changed; a record
        // matching no modified reference is reported as added.
        if (auto reference = modifiedMap.find(*record->code()); reference != modifiedMap.end())
            changed.push_back(
                VnDataChangeRecord::changeWithModifiedData(record, *reference->second));
        else
            added.push_back(record);
    }
    // What arrived is kept even when a batch failed: the next refresh fetches only the rest.
    if (!records.empty())
        domain->notifyItemsAddOrUpdate(records);
    if (!added.empty())
        notifyItemUpdateDelegate(VnDomainItemsAddedSelector, added);
    if (!changed.empty())
        notifyItemUpdateDelegate(VnDomainItemsChangedSelector, changed);
    chainedRequest_.reset();
    resultItems_.clear();
    // A failed last batch ends the request with its failure, after the records that arrived have
    // been kept.
    if (lastFailure) {
        coreNotifyFinishWithResult(lastFailure);
        return;
    }
    // The domain counts as refreshed only when every batch arrived.
    if (!anyBatchFailed_)
        domain->markUpdated();
    coreNotifyFinishWithResult(VnRequestResult::resultWithReturnValue(
        plat::Value::fromObject(finalSnapshot(true)), nullptr));
}

void VnMagazineIssueDomainUpdatingRequest::coreStart() {
    // What the list brings is as the service saw it when the list was asked for: an answer to a
    // request sent later outweighs it.
    listedAt_ = issueDomain()->markListAsked();
    // The mark is taken before the base start; markListAsked reuses it only while the items
    // request is running.
    VnDomainUpdatingRequest::coreStart();
}

void VnMagazineIssueDomainUpdatingRequest::coreCancel() {
    // The base cancel runs first. The queue is then emptied so no further batch starts, and the
    // in-flight batch is moved out before it is cancelled, leaving chainedRequest_ empty.
    VnDomainUpdatingRequest::coreCancel();
    queryingInfoCodes_.clear();
    if (auto batch = std::move(chainedRequest_))
        batch->cancel();
}

void VnMagazineIssueDomainUpdatingRequest::coreCleanUp() {
    // Frees the round's state once the request is cleaned up.
    queryingInfoCodes_.clear();
    // Their room goes too (clear() would keep it while the request is held).
    VnCodeSet().swap(askedCodes_);
    VnChangeList().swap(modified_);
    VnInfoList().swap(resultItems_);
    std::vector<std::string>().swap(batchCodes_);
}
