// The user context's content names, page lists, asset and cover requests and single store
// records.
#include "platform/core/Collections.h"
#include "platform/core/Log.h"
#include "vnlib/dev/request/VnRequestManager.h"
#include "vnlib/dev/request/VnRequestProxy2.h"
#include "vnlib/domain/VnAssetFormat.h"
#include "vnlib/domain/VnItemCode.h"
#include "vnlib/domain/content/VnContentAsset.h"
#include "vnlib/domain/content/VnContentAssetId.h"
#include "vnlib/domain/content/VnContentAssetRequest.h"
#include "vnlib/domain/content/VnLocalCacheAsset.h"
#include "vnlib/domain/content/VnMagazineIssueContext.h"
#include "vnlib/domain/context/VnBookStoreContext.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"
#include "vnlib/domain/lists/VnListItemFields.h"
#include "vnlib/domain/lists/VnMagazineIssueDomain.h"
#include "vnlib/info/catalogue/VnMagazineInfo.h"
#include "vnlib/info/catalogue/VnPageInfo.h"
#include "vnlib/service/params/VnGetMagazineIssueInfosParams.h"
#include "vnlib/service/params/VnRequestAssetInfo.h"
#include "vnlib/service/v3/VnStoreRemoteSession.h"

namespace {

// A one-element array holding the code, which is the shape the store session's list requests take
// when asking for a single record.
Ref<plat::Array> codeList(const std::string& code) {
    return plat::Array::make({plat::Value(code)});
}

}  // namespace

// ---- Names --------------------------------------------------------------------------------------

std::string VnBookStoreUserContext::cacheFileNameForAssetId(const VnContentAssetId& assetId) {
    // Example: an asset with id "12", width 300 and height 400 gets the type name, the format name
    // and "12" joined by underscores, then "_300x400"; differently sized copies of one asset get
    // distinct files, while unsized ones share a name.
    std::string name = assetTypeFromEnumType(assetId.assetType()) + "_" +
                       assetFormatFromEnumType(assetId.format()) + "_" + assetId.assetId();
    // Both sides must be positive; a zero or negative width or height leaves the name without a
    // size suffix.
    if (assetId.width() > 0 && assetId.height() > 0)
        name += "_" + std::to_string(assetId.width()) + "x" + std::to_string(assetId.height());
    return name;
}

Ref<VnLocalCacheAsset> VnBookStoreUserContext::cachedAssetWithId(
    const Ref<VnContentAssetId>& assetId) const {
    // A null id, or an id without an item code, has no folder to look in. Otherwise the file is
    // looked up in the books archive, in the subarchive named by the item code, under
    // cacheFileNameForAssetId.
    if (!assetId || !assetId->magazineIssueCode())
        return nullptr;
    return userStorage_->booksArchive()
        ->subarchiveWithId(*assetId->magazineIssueCode())
        ->assetWithId(cacheFileNameForAssetId(*assetId));
}

Ref<VnContentAsset> VnBookStoreUserContext::contentAssetWithId(
    const Ref<VnContentAssetId>& assetId) const {
    auto asset = cachedAssetWithId(assetId);
    auto content = asset ? asset->contentAsset() : nullptr;
    // Callers always get an object. With no cache file, or a cache file without content, they get
    // a content asset built on an empty path.
    return content ? content : std::make_shared<VnContentAsset>(std::filesystem::path());
}

bool VnBookStoreUserContext::isContentAssetAvaiableWithId(
    const Ref<VnContentAssetId>& assetId) const {
    auto asset = cachedAssetWithId(assetId);
    // Only a cache file whose state is complete counts; a missing or partly written file counts as
    // unavailable.
    return asset && asset->state() == VnLocalCacheAssetStateComplete;
}

Ref<VnLocalCacheAsset> VnBookStoreUserContext::cacheAssetForCoverWithMagazineIssueInfo(
    const Ref<VnInfo>& info) const {
    // Each item keeps its cover as "cover.jpg" in its own folder of the issue archive.
    return bookArchiveWithIssueInfo(info)->assetWithId("cover.jpg");
}

// ---- Page lists and assets ----------------------------------------------------------------------

Ref<VnRequestContext> VnBookStoreUserContext::requestAssetForMagazineIssue(
    const Ref<VnMagazineIssueInfo>& info, const Ref<VnContentAssetId>& assetId) {
    PLAT_ASSERT(info, "Invalid parameter not satisfying: issueInfo");
    PLAT_ASSERT(assetId, "Invalid parameter not satisfying: assetId");
    // The request is built from the asset id and this context; the info is only checked here. The
    // request is returned without being started.
    return plat::autorelease(
        std::make_shared<VnContentAssetRequest>(assetId, self<VnBookStoreUserContext>()));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestAssetForMagazineIssue(
    const Ref<VnMagazineIssueInfo>& info, int32_t type, int32_t format,
    const std::string& idString) {
    PLAT_ASSERT(info, "Invalid parameter not satisfying: issueInfo");
    // The id is built from the item's code, the string id, the type and the format, then this goes
    // through the overload above.
    return requestAssetForMagazineIssue(
        info, VnContentAssetId::idWithMagazineIssueCode(info->code(), idString, type, format));
}

Ref<VnMagazineIssueContext> VnBookStoreUserContext::magazineIssueContextWithInfo(
    const Ref<VnMagazineIssueInfo>& info) {
    // The sample ends before the issue context is made. The context then asks for and keeps the
    // loan's page list rather than the sample's.
    if (info && info->isSample_ && hasIssueInLibrary(info))
        endBookSampleOfLoan(info);
    return plat::autorelease(VnMagazineIssueContext::make(self<VnBookStoreUserContext>(), info));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestPageFileWithMagazineIssueInfo(
    const Ref<VnMagazineIssueInfo>& info, int32_t pageIndex) {
    // The page index in decimal is the asset id, so page 7 asks for id "7".
    return requestAssetForMagazineIssue(info, VnAssetTypePage, VnAssetFormatTypePDF,
                                        std::to_string(pageIndex));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForPageInfosWithMagazineIssueInfo(
    const Ref<VnMagazineIssueInfo>& info) {
    PLAT_PARAMETER_ASSERT(info);
    // These are the rows of the item's page table, which is the sample table or the loan table
    // depending on the record's sample mark.
    auto stored = pageDataTableForIssueInfo(info)->takeItems();
    // A list held by the record while its table lies empty is one the item's folder no longer
    // keeps: its files and tables went with a return (through another record of the item), or it
    // never was kept. Asked for again, it is kept with the next loan's files, as a first loan's is.
    if (stored.empty())
        info->pageArray_.reset();
    else if (!info->pageArray_)
        info->pageArray_ = VnInfoListValue(VnSortedByPresentationIndex(std::move(stored))).array();
    // When the record holds a list (held already, or just rebuilt from the table), the answer is a
    // request that already has its result: snapshots of those pages, with the flag false. Remote
    // answers carry true in pageInfos_ instead.
    if (info->pageArray_) {
        return VnRequestContext::requestWithResult(VnRequestResult::resultWithReturnValue(
            plat::Value::fromObject(VnUpdatedLocalSnapshot::snapshotsWithItems(
                VnInfoListFromArray(info->pageArray_), plat::Date::now(), false)),
            nullptr));
    }
    // The remote list is asked for under "Sample" or "Libraries", chosen by the record's sample
    // mark. The record rides along as user info.
    auto remote = serviceSession()->newPageInfoRequestWithMagazineIssueCode(
        info->code(), std::string(info->isSample_ ? "Sample" : "Libraries"));
    remote->setUserInfo(plat::Value::fromObject(info));
    // The "pageInfos_" prefix routes the answer through
    // pageInfos_requestProxy_request_transformRequestResult. Gating makes the request wait for a
    // signed-in session.
    return gated(remote->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "pageInfos_"));
}

Ref<VnRequestResult> VnBookStoreUserContext::pageInfos_requestProxy_request_transformRequestResult(
    Ref<VnRequestProxy2>, Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    // A failed answer passes through unchanged.
    if (!result->succeed())
        return result;
    // A page that no file can hold (a negative index) or that is listed twice would keep the
    // item from ever being complete: only the first entry of each sound index is kept.
    VnInfoList pages;
    std::set<int32_t> seen;
    // Example: entries with indices 0, 1, 1, -1, 2 keep 0, 1 and 2. The second 1 and the -1 are
    // dropped with a trace each, as is any entry that is not a page.
    for (auto& item : VnInfoListFromValue(result->returnValue())) {
        auto page = std::dynamic_pointer_cast<VnPageInfo>(item);
        if (page && page->sourcePageIndex() >= 0 && seen.insert(page->sourcePageIndex()).second)
            pages.push_back(std::move(item));
        else
            VND_TRACE("Error", "%s", "Page entry without a sound source page index dropped");
    }
    // Kept pages stay in answer order and go out as snapshots with the flag true.
    return VnRequestResult::resultWithReturnValue(
        plat::Value::fromObject(
            VnUpdatedLocalSnapshot::snapshotsWithItems(std::move(pages), plat::Date::now(), true)),
        nullptr);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForPageAssetWithMagazineIssueCode(
    const std::string& magazineIssueCode, const std::vector<int32_t>& sourcePageIndices) {
    // Example: indices {3, 4} become ids "3" and "4". Both go in one asset record with id "1",
    // format "PDF" and type "PAGE", so a single request covers every page.
    std::vector<plat::Value> ids;
    for (int32_t index : sourcePageIndices)
        ids.emplace_back(std::to_string(index));
    auto info =
        VnRequestAssetInfo::requestWithId("1", "PDF", "PAGE", plat::Array::make(std::move(ids)));
    return gated(serviceSession()->newAssetRequestWithMagazineIssueCode(
        magazineIssueCode, plat::Array::make({plat::Value::fromObject(info)})));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForAssetWithMagazineIssueCode(
    const std::string& magazineIssueCode, const std::vector<Ref<VnContentAssetId>>& assetIds) {
    std::vector<plat::Value> records;
    // groupAssetIds splits the ids into groups. Each group adds one record, and all records go out
    // in one gated request for the item.
    for (const auto& group : VnContentAssetRequest::groupAssetIds(assetIds))
        records.push_back(plat::Value::fromObject(group.record));
    return gated(serviceSession()->newAssetRequestWithMagazineIssueCode(
        magazineIssueCode, plat::Array::make(std::move(records))));
}

// ---- Covers -------------------------------------------------------------------------------------

Ref<VnRequestContext> VnBookStoreUserContext::newCoverRequestWithIssueInfo(
    const Ref<VnMagazineIssueInfo>& info) {
    // Passed to the bookstore context as it is, with no gate. Magazine covers below do go through
    // the gate.
    return bookstore()->newCoverRequestWithIssueInfo(info);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForImageWithShopGroupInfo(
    const Ref<VnShopGroupInfo>& group) {
    return bookstore()->requestForImageWithShopGroupInfo(group);
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForCoverWithMagazine(
    const Ref<VnMagazineInfo>& magazine) {
    return gated(bookstore()->requestForCoverWithMagazine(magazine));
}

Ref<VnRequestContext> VnBookStoreUserContext::contentAssetRequestForIssueInfo(
    const Ref<VnMagazineIssueInfo>& info, int32_t assetType) {
    if (assetType == 0)
        return newCoverRequestWithIssueInfo(info);
    if (assetType == 1)
        return nullptr;
    throw plat::Exception(plat::NSInternalInconsistencyException, "Invalid enum");
}

std::vector<Ref<VnRequestContext>> VnBookStoreUserContext::contentAssetRequestsForIssueInfos(
    const std::vector<Ref<VnMagazineIssueInfo>>& infos, int32_t assetType) {
    std::vector<Ref<VnRequestContext>> requests;
    for (const auto& info : infos) {
        // Kind 1 yields null and is skipped, so the result can be shorter than the input, or
        // empty. An unknown kind throws on the first info, before any request is collected.
        if (auto request = contentAssetRequestForIssueInfo(info, assetType))
            requests.push_back(std::move(request));
    }
    return requests;
}

Ref<VnRequestManager> VnBookStoreUserContext::contentAssetRequestManagerWithIssueInfos(
    const std::vector<Ref<VnMagazineIssueInfo>>& infos, int32_t assetType) {
    // The manager receives the requests unstarted.
    return VnRequestManager::managerWithRequests(
        contentAssetRequestsForIssueInfos(infos, assetType));
}

Ref<VnRequestManager> VnBookStoreUserContext::requestManagerForCoverWithMagazines(
    const std::vector<Ref<VnMagazineInfo>>& magazines) {
    std::vector<Ref<VnRequestContext>> requests;
    // One gated cover request per magazine, kept in input order.
    for (const auto& magazine : magazines)
        requests.push_back(requestForCoverWithMagazine(magazine));
    return VnRequestManager::managerWithRequests(std::move(requests));
}

// ---- Single store records -----------------------------------------------------------------------

Ref<VnRequestContext> VnBookStoreUserContext::requestForShopMagazineIssueInfoWithCode(
    const std::string& code) {
    // The proxy prefix "magazineIssueInfo_" makes a successful answer persist its records through
    // magazineIssueInfo_requestProxy_request_willNotify_didFinishWithResult.
    return gated(
        storeRemoteSession_->newMagazineIssueInfosRequestWithCodes(codeList(code))
            ->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "magazineIssueInfo_"));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForShopBookInfoWithCode(
    const std::string& code) {
    // Book records use the same prefix, so they too are stored under the shop kind.
    return gated(
        storeRemoteSession_->newBookInfosRequestWithCodes(codeList(code))
            ->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "magazineIssueInfo_"));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForLibraryMagazineIssueInfoWithCode(
    const std::string& code) {
    // This lookup goes through the version-2 session, yet its records are still stored under the
    // shop kind by the same handler.
    return gated(serviceSession()->newGetIssueInfo(code)->proxyWithProxyDelegate(
        self<VnBookStoreUserContext>(), "magazineIssueInfo_"));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForShopMagazineWithCode(
    const std::string& code) {
    return gated(storeRemoteSession_->newMagazineInfosRequestWithMagazineCodes(codeList(code))
                     ->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "magazineInfo_"));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMagazineInfoURL(
    const Ref<VnMagazineInfo>& magazine) {
    PLAT_ASSERT(magazine, "Invalid parameter not satisfying: magazineInfo");
    return gated(serviceSession()->newGetItemURLRequestWithItemKind(std::string("Magazine"),
                                                                    magazine->code()));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForMagazineIssueInfoURL(
    const Ref<VnMagazineIssueInfo>& info) {
    PLAT_ASSERT(info, "Invalid parameter not satisfying: magazineIssueInfo");
    // A book kind of 1 asks for a "Book" URL; any other value asks for "MagazineIssue".
    return gated(serviceSession()->newGetItemURLRequestWithItemKind(
        std::string(info->bookKind() == 1 ? "Book" : "MagazineIssue"), info->code()));
}

void VnBookStoreUserContext::magazineIssueInfo_requestProxy_request_willNotify_didFinishWithResult(
    Ref<VnRequestProxy2>, Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    if (!result->succeed())
        return;
    // Only records with usable codes reach storage.
    if (VnRejectUnusableCodes(result->returnValue(), "answer"))
        return;
    // The answer may be a list or a single record. List elements that are not issue records are
    // skipped. An answer that is neither still calls persist, with an empty list.
    std::vector<Ref<VnMagazineIssueInfo>> records;
    if (auto list = result->returnValue().array()) {
        list->enumerate([&](const plat::Value& value) {
            if (auto record = value.as<VnMagazineIssueInfo>())
                records.push_back(std::move(record));
            return true;
        });
    } else if (auto record = result->returnValue().as<VnMagazineIssueInfo>()) {
        records.push_back(std::move(record));
    }
    // Every stored record goes under VnMagazineIssueKind_Shops, whichever session answered.
    userStorage_->persistMagazineIssueInfos(records, VnMagazineIssueKind_Shops);
}

Ref<VnRequestResult>
VnBookStoreUserContext::lastElement_requestProxy_request_transformRequestResult(
    Ref<VnRequestProxy2>, Ref<VnRequestContext>, Ref<VnRequestResult> result) {
    if (!result->succeed())
        return result;
    // An answer holding an unusable code is replaced by the rejection result.
    if (auto rejected = VnRejectUnusableCodes(result->returnValue(), "answer"))
        return rejected;
    // Example: a list of three records answers with the third. An empty list, or a value that is
    // neither a list nor a record, ends with the "VNServerError" -1 error and no value.
    auto list = result->returnValue().array();
    if (!list) {
        // A single record (the library's own lookup) is already the answer.
        if (result->returnValue().as<VnInfo>())
            return result;
    } else if (list->count() > 0) {
        return VnRequestResult::resultWithReturnValue(list->lastObject(), nullptr);
    }
    return VnRequestResult::resultWithReturnValue(
        plat::Value(), plat::Error::withDescription("VNServerError", -1, "No record was found"));
}

Ref<VnRequestContext> VnBookStoreUserContext::requestForLatestIssueWithMagazine(
    const Ref<VnMagazineInfo>& magazine) {
    PLAT_PARAMETER_ASSERT(magazine);
    auto params = std::make_shared<VnGetMetaMagazineIssueInfosParams>();
    // The shop kind is asked for the range {0, 1}, the single reference the newest issue needs.
    params->initWithCode(magazine->code(), std::string(VnMagazineIssueKind_Shops), {0, 1});
    // The domain is the one kept for this magazine, so the refresh updates the same domain other
    // callers already hold.
    auto domain = magazineIssueDomainWithMagazine(magazine);
    auto refresh = std::make_shared<VnMagazineIssueDomainUpdatingRequest>(
        domain, serviceSession()->newMetaMagazineIssueInfosRequest(params),
        VnLocalSnapshot::empty());
    // The refresh asks for one entry only. Without skip-removing, it would drop every other issue
    // the domain holds.
    refresh->setSkipRemoving(true);
    // The domain rides along as user info so that latestIssue_ can read the newest issue from it
    // after the refresh.
    refresh->setUserInfo(plat::Value::fromObject(domain));
    // Unlike the other requests in this file, this one is returned without going through the gate.
    return refresh->proxyWithProxyDelegate(self<VnBookStoreUserContext>(), "latestIssue_");
}

Ref<VnRequestResult>
VnBookStoreUserContext::latestIssue_requestProxy_request_transformRequestResult(
    Ref<VnRequestProxy2>, Ref<VnRequestContext> request, Ref<VnRequestResult> result) {
    if (!result->succeed())
        return result;
    // A successful answer is replaced by the domain's latest issue. A missing domain, or no latest
    // issue, gives a null value with no error.
    auto domain = request->userInfo().as<VnMagazineIssueDomain>();
    auto latest = domain ? domain->latestIssueFromSnapshot() : nullptr;
    return VnRequestResult::resultWithReturnValue(plat::Value::fromObject(latest), nullptr);
}
