/*
 * Keeps the loading state of one opening of a magazine issue for a user context: its page list,
 * rendering metadata, per-page contexts, cached page files, thumbnails, covers and the requests
 * that fetch them. A full load runs as a chain (page infos, then the metadata XML asset, then the
 * locations of page and interactive files, then one page-file request per page), with each
 * callback resuming the chain either through a VnContinuation kept as the request's user info or
 * by calling the next step directly. Failed steps set retryFullLoad_ or put the page on the
 * delayed list, and a repeating retry timer restarts them. Most steps first check itemReturned(),
 * which compares the archive's file generation with the one seen at construction, so loading for a
 * returned item stops and nothing of it is saved. cancelLoading bumps loadingGeneration_ so that
 * the `again` continuation of a cancelled load does nothing.
 */
#include "vnlib/domain/content/VnMagazineIssueContext.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/runloop/DispatchQueue.h"
#include "platform/storage/PropertyList.h"
#include "vnlib/dev/request/VnChainedRequest.h"
#include "vnlib/dev/util/VndDiags.h"
#include "vnlib/domain/VnAssetFormat.h"
#include "vnlib/domain/content/VnContentAssetRequest.h"
#include "vnlib/domain/context/VnBookStoreContext.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"
#include "vnlib/domain/lists/VnListItemFields.h"
#include "vnlib/domain/lists/VnMagazineIssueDomain.h"
#include "vnlib/domain/storage/VnLocalArchive.h"
#include "vnlib/info/catalogue/VnPriceInfo.h"

// These names pair with the delegate prefixes passed to setDelegate and startWithDelegate below
// ("pageInfos_", "xml_", "pageFile_", "assetFileUrl_", "loadingMetadata_"); processRequest:result:
// is what hands the chained metadata request its next step.
PLAT_DEFINE_CLASS(VnMagazineIssueContext, plat::Object, [](auto& c) {
    c.method("pageInfos_request:didFinishWithResult:",
             &VnMagazineIssueContext::pageInfos_request_didFinishWithResult)
        .method("xml_request:didFinishWithResult:",
                &VnMagazineIssueContext::xml_request_didFinishWithResult)
        .method("loadingMetadata_request:didFinishWithResult:",
                &VnMagazineIssueContext::loadingMetadata_request_didFinishWithResult)
        .method("pageFile_request:didFinishWithResult:",
                &VnMagazineIssueContext::pageFile_request_didFinishWithResult)
        .method("pageFile_request:progressReport:",
                &VnMagazineIssueContext::pageFile_request_progressReport)
        .method("assetFileUrl_request:didFinishWithResult:",
                &VnMagazineIssueContext::assetFileUrl_request_didFinishWithResult)
        .method("processRequest:result:", &VnMagazineIssueContext::processRequest_result);
})

namespace {

// What to do once a request has finished, kept as its user info.
class VnContinuation : public plat::Object {
  public:
    explicit VnContinuation(std::function<void()> fn) : fn(std::move(fn)) {}
    std::function<void()> fn;
};

// User info that is not a VnContinuation, such as nil or the groups dictionary of a locating
// request, is ignored.
void runContinuation(const plat::Value& userInfo) {
    if (auto continuation = userInfo.as<VnContinuation>())
        continuation->fn();
}

// The rendering metadata is the issue's XML asset under page id "0"; the same pair is used both to
// build its id and to request it, so availability checks find the file that was fetched.
constexpr int32_t kMetadataType = VnAssetTypeXml;
constexpr int32_t kMetadataFormat = VnAssetFormatTypeXML;
// What a request of an opening whose item was returned since ends with.
constexpr const char* kItemReturned = "The item was returned";

}  // namespace

// Construction has two steps because the file-generation hook needs a shared pointer to the
// context, which the constructor cannot provide.
Ref<VnMagazineIssueContext> VnMagazineIssueContext::make(
    const Ref<VnBookStoreUserContext>& userContext, const Ref<VnMagazineIssueInfo>& info) {
    auto context = std::make_shared<VnMagazineIssueContext>(userContext, info);
    // A return of the item stops this opening's loading before its files are taken away.
    context->fileGeneration_->whenTakenAway(context,
                                            [weak = WeakRef<VnMagazineIssueContext>(context)] {
                                                // The hook holds the context only weakly, so
                                                // registering it does not keep the opening alive;
                                                // once the context is destroyed the callback does
                                                // nothing.
                                                if (const auto me = weak.lock())
                                                    me->cancelLoading();
                                            });
    return context;
}

VnMagazineIssueContext::VnMagazineIssueContext(Ref<VnBookStoreUserContext> userContext,
                                               Ref<VnMagazineIssueInfo> info)
    : userContext_(std::move(userContext)), info_(std::move(info)) {
    // Both are required, because the queries below dereference them without a check.
    PLAT_PARAMETER_ASSERT(userContext_);
    PLAT_PARAMETER_ASSERT(info_);
    // Page files queue on their own manager, where they can be looked up and prioritized by page
    // index; page-info requests go on the common queue, and cancelLoading empties both.
    pageRequestManager_ = std::make_shared<VnRequestManager>();
    commonRequestQueue_ = std::make_shared<VnRequestManager>();
    priceDomain_ = std::make_shared<VnDomain>(
        userContext_, VnPriceInfo::classObject(),
        userContext_->serviceSession()->newPriceInfosRequestWithMagazineIssueCode(info_->code()));
    // The generation is read only here, so itemReturned() reports only takings-away after this
    // point; an opening made after a new loan starts clean.
    fileGeneration_ = itemArchive()->fileGeneration();
    fileGenerationSeen_ = fileGeneration_->current();
    // Remembered so that sampleEnded() can tell when the item stops being a sample while this
    // opening lives.
    madeForSample_ = info_->isSample_;
    // The opening keeps its own reference, so it still has a list after the item's list is
    // dropped.
    pageArray_ = info_->pageArray_;
}

VnMagazineIssueContext::~VnMagazineIssueContext() {
    // cancelLoading also cancels each page context's loading, and the contexts are disposed only
    // after that.
    cancelLoading();
    for (auto& [index, page] : pageContextMap_)
        page->_dispose();
}

// ---- Queries ------------------------------------------------------------------------------------

const Ref<plat::Array>& VnMagazineIssueContext::pageArray() const {
    // The item's list, as long as its files are the ones this opening found and, for a sample's
    // opening, the sample lasts; afterwards the list this opening had (the item's is dropped with
    // its files, or with the sample, for the loan to ask for its own).
    if (!itemReturned() && !sampleEnded())
        pageArray_ = info_->pageArray_;
    return pageArray_;
}

// The seen generation never changes after construction, so once this is true it stays true for
// this opening, even if a later loan brings the files back.
bool VnMagazineIssueContext::itemReturned() const {
    return fileGeneration_->takenAwaySince(fileGenerationSeen_);
}

// Only an opening made for a sample can see its sample end; an opening made for a loan never
// reports it.
bool VnMagazineIssueContext::sampleEnded() const {
    return madeForSample_ && !info_->isSample_;
}

// List entries that are not VnPageInfo are skipped, and the result is empty when there is no list.
std::vector<Ref<VnPageInfo>> VnMagazineIssueContext::pageInfos() const {
    std::vector<Ref<VnPageInfo>> pages;
    if (const auto& list = pageArray()) {
        list->enumerate([&](const plat::Value& value) {
            if (auto page = value.as<VnPageInfo>())
                pages.push_back(std::move(page));
            return true;
        });
    }
    return pages;
}

size_t VnMagazineIssueContext::pageInfoCount() const {
    // Asked on every page's arrival: the list is walked only when it is another one.
    const Ref<plat::Array>& list = pageArray();
    const size_t size = list ? list->count() : 0;
    // The list is recounted when either its object or its size has changed. For example, the same
    // list grown from 10 to 12 entries is walked again, while a repeated call with the same
    // 12-entry list returns the cached count of VnPageInfo entries.
    if (list != countedPageArray_ || size != countedPageArraySize_) {
        countedPageArray_ = list;
        countedPageArraySize_ = size;
        pageInfoCount_ = 0;
        if (list) {
            list->enumerate([&](const plat::Value& value) {
                if (value.as<VnPageInfo>())
                    ++pageInfoCount_;
                return true;
            });
        }
    }
    return pageInfoCount_;
}

// Built from the item's code each time, with "0" as the page part.
Ref<VnContentAssetId> VnMagazineIssueContext::contentRenderingMetadataAssetId() const {
    return VnContentAssetId::idWithMagazineIssueCode(info_->code(), "0", kMetadataType,
                                                     kMetadataFormat);
}

bool VnMagazineIssueContext::contentRenderingMetadataAvailable() const {
    return userContext_->isContentAssetAvaiableWithId(contentRenderingMetadataAssetId());
}

// Both the page list and the cached metadata file must be present; checkReaded and checkFinished
// rely on this.
bool VnMagazineIssueContext::metadataAvailable() const {
    return pageArray() && contentRenderingMetadataAvailable();
}

// The metadata's read on a worker: whoever comes first reads it. The thread that needs it never
// waits for a read that has not started (the workers may be busy); it waits only for one under
// way.
struct VnMagazineIssueContext::MetadataRead {
    // Queued until a worker starts the read; Reading while the worker parses; Done once the result
    // is stored. TakenOver means the thread needing the result claimed the read before any worker
    // started, so a late worker leaves it untouched.
    enum class State { Queued, Reading, Done, TakenOver };
    std::mutex mutex;
    std::condition_variable done;
    State state = State::Queued;
    plat::Value list;  // nothing when the file could not be read or parsed
};

namespace {

// The property list in the asset's file; nothing, with the error, when it cannot be read.
plat::Value readMetadata(const Ref<VnContentAsset>& asset, Ref<plat::Error>* error) {
    const auto data = asset->data();
    // A null error pointer means no error is reported back; the result is nil when the asset has
    // no data or parsing fails.
    return data ? plat::PropertyList::propertyListWithData(*data, nullptr, error) : plat::Value();
}

}  // namespace

// Starts at most one background read: nothing happens when the metadata is already parsed, a read
// is pending, or the file is not cached yet.
void VnMagazineIssueContext::prepareRenderingMetadata() {
    if (!contentRenderingMetadata_.isNil() || metadataRead_ || !contentRenderingMetadataAvailable())
        return;
    // The read state is owned jointly by this context and the worker block, so either one may
    // finish last.
    auto read = std::make_shared<MetadataRead>();
    metadataRead_ = read;
    auto asset = userContext_->contentAssetWithId(contentRenderingMetadataAssetId());
    plat::DispatchQueue::global()->async([read, asset] {
        {
            // Moving the state off Queued under the lock settles the race with
            // contentRenderingMetadata(): whichever side does it first performs the read.
            std::lock_guard lock(read->mutex);
            if (read->state != MetadataRead::State::Queued)
                return;
            read->state = MetadataRead::State::Reading;
        }
        // Parsing runs outside the lock, so a waiting thread blocks on the condition rather than
        // on the mutex; no error is collected here, and the synchronous path logs errors.
        plat::Value list = readMetadata(asset, nullptr);
        std::lock_guard lock(read->mutex);
        read->list = std::move(list);
        read->state = MetadataRead::State::Done;
        // Wakes every thread waiting in contentRenderingMetadata() for the Done state.
        read->done.notify_all();
    });
}

// Returns the cached parse if there is one; otherwise it finishes a pending background read or
// reads the file on this thread.
plat::Value VnMagazineIssueContext::contentRenderingMetadata() {
    if (!contentRenderingMetadata_.isNil())
        return contentRenderingMetadata_;
    // Clearing metadataRead_ first means a pending read is consumed only once, whatever its
    // outcome.
    if (const auto read = std::exchange(metadataRead_, nullptr)) {
        std::unique_lock lock(read->mutex);
        if (read->state == MetadataRead::State::Queued) {
            // The read was claimed before a worker began, so the worker will skip it and this
            // thread reads the file itself below.
            read->state = MetadataRead::State::TakenOver;
        } else {
            // A read already under way is waited for rather than repeated.
            read->done.wait(lock, [&] { return read->state == MetadataRead::State::Done; });
            contentRenderingMetadata_ = read->list;
            // A failed background parse falls through to a synchronous read, which tries again and
            // logs the error.
            if (!contentRenderingMetadata_.isNil())
                return contentRenderingMetadata_;
        }
    }
    // When the file is not cached the result is nil and the cache stays empty, so the next call
    // tries again.
    if (!contentRenderingMetadataAvailable())
        return contentRenderingMetadata_;
    auto asset = userContext_->contentAssetWithId(contentRenderingMetadataAssetId());
    Ref<plat::Error> error;
    plat::Value list = readMetadata(asset, &error);
    if (list.isNil() && error)
        VND_TRACE("Error", "Error loading plist: %s at path: %s", error->description().c_str(),
                  asset->filePath().c_str());
    // A nil result is stored too, which acts as no cache: the next call reads again.
    contentRenderingMetadata_ = list;
    return contentRenderingMetadata_;
}

// Creates a page context on first use and returns the same one afterwards; contexts stay for the
// life of this opening, and the destructor disposes them.
Ref<VnMagazineIssuePageContext> VnMagazineIssueContext::pageContextWithSourcePageIndex(
    int32_t sourcePageIndex) {
    auto& slot = pageContextMap_[sourcePageIndex];
    if (!slot)
        slot = std::make_shared<VnMagazineIssuePageContext>(self<VnMagazineIssueContext>(),
                                                            sourcePageIndex);
    return slot;
}

// Returns nullopt when there is no list or it holds no page infos. Otherwise it gives one context
// per distinct source index in ascending order, so two infos sharing an index yield a single
// context.
std::optional<std::vector<Ref<VnMagazineIssuePageContext>>>
VnMagazineIssueContext::allPageContexts() {
    const auto pages = pageInfos();
    if (pages.empty())
        return std::nullopt;
    std::set<int32_t> indices;
    for (const auto& page : pages)
        indices.insert(page->sourcePageIndex());
    std::vector<Ref<VnMagazineIssuePageContext>> contexts;
    for (int32_t index : indices)
        contexts.push_back(pageContextWithSourcePageIndex(index));
    return contexts;
}

Ref<VnLocalArchive> VnMagazineIssueContext::itemArchive() const {
    return userContext_->bookArchiveWithIssueInfo(info_);
}

std::map<int32_t, Ref<VnMagazineIssuePageContext>>& VnMagazineIssueContext::finishedPageMap() {
    // The map is built once, on first use, from the archive; processPageFileArrivalAtIndex adds to
    // it later and refreshPageContextAtSourcePageIndex removes from it.
    if (!finishedPageContextMap_) {
        // Walks the cached page files (not the record's page count, which the service sets).
        finishedPageContextMap_.emplace();
        auto archive = itemArchive();
        archive->preloadAllCacheAssets();
        for (const auto& asset : archive->allCacheAssets()) {
            const std::string name = asset->filePath().filename().string();
            int index = -1;
            char rest = 0;
            // Only names of exactly the form PAGE_PDF_<n>, with n non-negative, are accepted:
            // sscanf must match one number with nothing after it, and the rebuilt name must equal
            // the original. This rejects, for example, "PAGE_PDF_07" and "PAGE_PDF_+7" (both
            // rebuilt as "PAGE_PDF_7") and "PAGE_PDF_3.tmp"; only completely cached files count.
            if (std::sscanf(name.c_str(), "PAGE_PDF_%d%c", &index, &rest) == 1 && index >= 0 &&
                "PAGE_PDF_" + std::to_string(index) == name &&
                asset->state() == VnLocalCacheAssetStateComplete)
                (*finishedPageContextMap_)[index] = pageContextWithSourcePageIndex(index);
        }
    }
    return *finishedPageContextMap_;
}

size_t VnMagazineIssueContext::finishedPageCount() {
    return finishedPageMap().size();
}

// Page files are PDF page assets whose id part is the decimal source index, for example "12" for
// index 12.
Ref<VnContentAssetId> VnMagazineIssueContext::contentAssetIdWithSourcePageIndex(
    int32_t sourcePageIndex) const {
    return VnContentAssetId::idWithMagazineIssueCode(info_->code(), std::to_string(sourcePageIndex),
                                                     VnAssetTypePage, VnAssetFormatTypePDF);
}

Ref<VnContentAsset> VnMagazineIssueContext::contentAssetWithSourcePageIndex(
    int32_t sourcePageIndex) const {
    return userContext_->contentAssetWithId(contentAssetIdWithSourcePageIndex(sourcePageIndex));
}

bool VnMagazineIssueContext::contentAssetAvailbleAtSourcePageIndex(int32_t sourcePageIndex) const {
    return userContext_->isContentAssetAvaiableWithId(
        contentAssetIdWithSourcePageIndex(sourcePageIndex));
}

Ref<VnContentAssetId> VnMagazineIssueContext::interactiveContentAssetIdWithFileId(
    const std::string& fileId) const {
    return VnContentAssetId::idWithMagazineIssueCode(info_->code(), fileId, VnAssetTypeInteractive,
                                                     VnAssetFormatTypeJPG);
}

Ref<VnLocalCacheAsset> VnMagazineIssueContext::localCacheWithId(const std::string& idString) const {
    return itemArchive()->assetWithId(idString);
}

// The index is zero-padded to four digits: 7 gives "thumbnail_0007.jpg" and 12345 gives
// "thumbnail_12345.jpg"; the 32-byte buffer fits any int32, sign included.
Ref<VnLocalCacheAsset> VnMagazineIssueContext::thumbnailCacheWithSourcePageIndex(
    int32_t sourcePageIndex) const {
    char name[32];
    std::snprintf(name, sizeof name, "thumbnail_%04d.jpg", sourcePageIndex);
    return localCacheWithId(name);
}

Ref<VnContentAsset> VnMagazineIssueContext::thumbnailWithSourcePageIndex(
    int32_t sourcePageIndex) const {
    return thumbnailCacheWithSourcePageIndex(sourcePageIndex)->contentAsset();
}

bool VnMagazineIssueContext::thumbnailAvailableAtSourcePageIndex(int32_t sourcePageIndex) const {
    return thumbnailCacheWithSourcePageIndex(sourcePageIndex)->state() ==
           VnLocalCacheAssetStateComplete;
}

void VnMagazineIssueContext::saveThumbnail(std::span<const uint8_t> jpegData,
                                           int32_t sourcePageIndex) {
    // No thumbnail is written into the files of a returned item.
    if (itemReturned())
        return;
    thumbnailCacheWithSourcePageIndex(sourcePageIndex)->replaceWithData(jpegData);
}

// Built once from the page contexts' ids with duplicates merged; startQueuePageLoading later
// replaces it with a fresh set.
const std::set<std::string>& VnMagazineIssueContext::allInteractiveFileIds() {
    if (!allInteractiveFileIds_) {
        allInteractiveFileIds_.emplace();
        for (const auto& page : pageInfos()) {
            const auto& ids =
                pageContextWithSourcePageIndex(page->sourcePageIndex())->interactiveFileIds();
            allInteractiveFileIds_->insert(ids.begin(), ids.end());
        }
    }
    return *allInteractiveFileIds_;
}

// ---- Loading ------------------------------------------------------------------------------------

Ref<VnRequestContext> VnMagazineIssueContext::pageInfosRequestThen(
    std::function<void()> continuation) {
    auto request = userContext_->requestForPageInfosWithMagazineIssueInfo(info_);
    // The reply comes back to pageInfos_request_didFinishWithResult, which runs the continuation
    // only after a successful snapshot.
    request->setDelegate(self(), "pageInfos_");
    request->setUserInfo(
        plat::Value::fromObject(std::make_shared<VnContinuation>(std::move(continuation))));
    // Placed on the common queue so that cancelLoading drops it along with everything else queued
    // there.
    commonRequestQueue_->enqueueRequest(request);
    return request;
}

// Moves the full load forward one step per call: it asks for the page list if missing, else the
// metadata file if missing, else the file locations. Each request's success calls this again
// through `again` until startRequestAllAssetIds runs.
void VnMagazineIssueContext::startLoadingAllPages() {
    // A returned item is loaded again only by an opening after its new loan.
    if (itemReturned())
        return;
    plat::sendIfResponds(delegate_, VnMagazineIssueContextDelegate::kWillStartLoading,
                         self<VnMagazineIssueContext>());
    // Checked first so that an item already complete is marked finished, and the timer stopped,
    // before anything is requested.
    checkFinished();
    // downloading_ is set only for unfinished items; checkFinished clears it once the item is
    // finished.
    if (!info_->finished_)
        downloading_ = true;
    auto weak = weakSelf<VnMagazineIssueContext>();
    // Not after the loading was cancelled meanwhile (the metadata's request is not).
    auto again = [weak, generation = loadingGeneration_] {
        if (auto me = weak.lock(); me && me->loadingGeneration_ == generation)
            me->startLoadingAllPages();
    };
    if (!pageArray()) {
        pageInfosRequestThen(again);
        return;
    }
    if (!contentRenderingMetadataAvailable()) {
        auto request =
            userContext_->requestAssetForMagazineIssue(info_, kMetadataType, kMetadataFormat, "0");
        request->setUserInfo(plat::Value::fromObject(std::make_shared<VnContinuation>(again)));
        // The reply reaches xml_request_didFinishWithResult, which starts the background parse and
        // then runs `again`.
        request->startWithDelegate(self(), "xml_");
        return;
    }
    startRequestAllAssetIds();
}

// Asks the service where the still-unlocated page and interactive files are, then queues the page
// downloads.
void VnMagazineIssueContext::startRequestAllAssetIds() {
    if (itemReturned())
        return;
    std::vector<Ref<VnContentAssetId>> pageIds, interactiveIds;
    std::set<std::string> fileIds;
    std::vector<int32_t> locating;
    for (const auto& page : pageInfos()) {
        auto id = contentAssetIdWithSourcePageIndex(page->sourcePageIndex());
        // A page id that already has global file info needs no location request; only the others
        // are asked for and tracked as being located.
        if (!VnContentAssetRequest::fileInfoForAssetId(id)) {
            pageIds.push_back(id);
            locating.push_back(page->sourcePageIndex());
        }
        const auto& ids =
            pageContextWithSourcePageIndex(page->sourcePageIndex())->interactiveFileIds();
        fileIds.insert(ids.begin(), ids.end());
    }
    for (const auto& fileId : fileIds) {
        auto id = interactiveContentAssetIdWithFileId(fileId);
        if (!VnContentAssetRequest::fileInfoForAssetId(id))
            interactiveIds.push_back(id);
    }
    // When everything is already located, it goes straight to queuing the page requests.
    if (pageIds.empty() && interactiveIds.empty()) {
        startQueuePageLoading();
        return;
    }
    std::vector<Ref<VnContentAssetId>> all = pageIds;
    all.insert(all.end(), interactiveIds.begin(), interactiveIds.end());
    auto request =
        userContext_->requestForAssetWithMagazineIssueCode(info_->code().value_or(""), all);
    // The reply names each file by its group's number and its id.
    auto groups = std::make_shared<plat::MutableDictionary>();
    // The keys match how the reply names files: the outer key is the group record's request id
    // (empty when it has none), and the inner key is each id's assetId().
    for (const auto& group : VnContentAssetRequest::groupAssetIds(all)) {
        auto ids = std::make_shared<plat::MutableDictionary>();
        for (const auto& id : group.ids)
            ids->setObject(plat::Value::fromObject(id), plat::Value(id->assetId()));
        groups->setObject(plat::Value::fromObject(ids),
                          plat::Value(group.record->requestId().value_or("")));
    }
    request->setUserInfo(plat::Value::fromObject(groups));
    // A newer locating request replaces any older one, and the older one is cancelled.
    if (assetFileUrlRequest_)
        assetFileUrlRequest_->cancel();
    assetFileUrlRequest_ = request;
    // Earlier failures of these pages are cleared, so any failure reported later belongs to this
    // attempt.
    for (int32_t index : locating)
        forgetPageFetchFailure(index);
    // Remembered so that a failure of this request can be reported against each page it was
    // locating.
    locatingPages_ = std::move(locating);
    request->startWithDelegate(self(), "assetFileUrl_");
}

void VnMagazineIssueContext::assetFileUrl_request_didFinishWithResult(Ref<VnRequestContext> request,
                                                                      Ref<VnRequestResult> result) {
    std::vector<int32_t> located;
    // Only the current locating request claims the pending pages; a stale successful reply still
    // records its file info below.
    if (request == assetFileUrlRequest_) {
        assetFileUrlRequest_.reset();
        located = std::exchange(locatingPages_, {});
    }
    // Checked after the bookkeeping above, so the pending list is cleared even for a returned
    // item.
    if (itemReturned())
        return;
    // A failure schedules a full reload on the timer, and the pages are reported as failed unless
    // the user cancelled.
    if (!result->succeed()) {
        VND_TRACE("Error", "%s", "Loading asset file failed");
        retryFullLoad_ = true;
        ensureRetryTimer();
        if (!result->isUserCancelled()) {
            for (int32_t index : located)
                pageFetchFailed(index, result);
        }
        return;
    }
    auto groups = request->userInfo().dictionary();
    if (auto list = result->returnValue().array(); list && groups) {
        list->enumerate([&](const plat::Value& value) {
            auto fileInfo = value.as<VnAssetFileInfo>();
            // Entries without a request id or file id are skipped, as are entries whose ids are
            // not in the dictionary built in startRequestAllAssetIds.
            if (!fileInfo || !fileInfo->requestId_ || !fileInfo->fileId_)
                return true;
            auto ids = groups->objectForKey(*fileInfo->requestId_).dictionary();
            auto id = ids ? ids->objectForKey(*fileInfo->fileId_).as<VnContentAssetId>() : nullptr;
            // Recorded globally, so later fileInfoForAssetId calls find the location and no new
            // request is made for it.
            if (id)
                VnContentAssetRequest::addGlobalFileInfo(fileInfo, id);
            return true;
        });
    }
    startQueuePageLoading();
}

void VnMagazineIssueContext::startQueuePageLoading() {
    if (itemReturned())
        return;
    std::set<std::string> ids;
    for (const auto& page : pageInfos()) {
        // enqueuePageRequest skips pages already in the manager, so a second pass after a retry
        // adds only the missing ones.
        enqueuePageRequest(page);
        const auto& pageIds =
            pageContextWithSourcePageIndex(page->sourcePageIndex())->interactiveFileIds();
        ids.insert(pageIds.begin(), pageIds.end());
    }
    // A change in the set of interactive files invalidates the cached result in checkFinished,
    // which then scans them again.
    if (allInteractiveFileIds_ != ids)
        interactiveFilesCached_ = false;
    allInteractiveFileIds_ = std::move(ids);
}

void VnMagazineIssueContext::enqueuePageRequest(const Ref<VnPageInfo>& pageInfo) {
    if (itemReturned())
        return;
    // Requests are keyed by source index as an int number, the same key that
    // prioritizePageWithSourcePageIndex looks up.
    const plat::Value key(plat::Number::fromInt64(pageInfo->sourcePageIndex(), 'i'));
    // There is at most one request per page in the manager; a repeat call only makes sure the
    // retry timer is running.
    if (!pageRequestManager_->requestForId(key)) {
        auto request =
            userContext_->requestPageFileWithMagazineIssueInfo(info_, pageInfo->sourcePageIndex());
        request->setUserInfo(plat::Value::fromObject(pageInfo));
        request->setDelegate(self(), "pageFile_");
        // A fresh request clears the page's earlier failure, so any failure notice still pending
        // for it is dropped.
        forgetPageFetchFailure(pageInfo->sourcePageIndex());
        pageRequestManager_->enqueueRequest(request, key);
    }
    ensureRetryTimer();
}

// A single repeating timer runs checkDelayedPages every kRetryInterval until checkReaded,
// checkFinished or cancelLoading stops it.
void VnMagazineIssueContext::ensureRetryTimer() {
    if (retryTimer_)
        return;
    auto weak = weakSelf<VnMagazineIssueContext>();
    // The timer holds the context weakly, so it does not keep a discarded opening alive.
    retryTimer_ = plat::Timer::scheduled(kRetryInterval, true, [weak](plat::Timer&) {
        if (auto me = weak.lock())
            me->checkDelayedPages();
    });
}

// Leaves retryTimer_ empty, so the next ensureRetryTimer call schedules a new timer.
void VnMagazineIssueContext::stopRetryTimer() {
    if (auto timer = std::move(retryTimer_))
        timer->invalidate();
}

// Marks the item read once the page list, the metadata file and at least one page context exist,
// and unread otherwise; the user context is told only when the flag differs from that.
void VnMagazineIssueContext::checkReaded() {
    if (itemReturned())
        return;
    if (metadataAvailable() && !pageContextMap_.empty()) {
        itemArchive()->preloadAllCacheAssets();
        if (!info_->readed_)
            plat::sendIfResponds(userContext_, VnMagazineIssueReadingMessages::kMarkReaded,
                                 plat::Value::fromObject(info_));
        stopRetryTimer();
    } else if (info_->readed_) {
        plat::sendIfResponds(userContext_, VnMagazineIssueReadingMessages::kMarkUnReaded,
                             plat::Value::fromObject(info_));
    }
}

// Queues only the named pages and ignores indices not in the list; when the list is missing it is
// fetched first, and this method is then called again with the same indices.
void VnMagazineIssueContext::startLoadingWithPages(const std::vector<int32_t>& sourcePageIndices) {
    if (itemReturned())
        return;
    plat::sendIfResponds(delegate_, VnMagazineIssueContextDelegate::kWillStartLoading,
                         self<VnMagazineIssueContext>());
    if (!pageArray()) {
        auto weak = weakSelf<VnMagazineIssueContext>();
        pageInfosRequestThen([weak, sourcePageIndices] {
            if (auto me = weak.lock())
                me->startLoadingWithPages(sourcePageIndices);
        });
        return;
    }
    std::map<int32_t, Ref<VnPageInfo>> bySource;
    for (const auto& page : pageInfos())
        bySource.emplace(page->sourcePageIndex(), page);
    for (int32_t index : sourcePageIndices) {
        if (auto it = bySource.find(index); it != bySource.end())
            enqueuePageRequest(it->second);
    }
}

// Builds a chained request once: page infos first, then the metadata XML through
// processRequest_result. Every caller gets a joint request on the same chain, so several callers
// do not duplicate it.
Ref<VnRequestContext> VnMagazineIssueContext::requestForLoadingMetadata() {
    if (!loadingMetadataRootRequest_) {
        loadingPageInfosRootRequest_ =
            userContext_->requestForPageInfosWithMagazineIssueInfo(info_);
        // The root requests keep their own delegates, so their replies still store the list and
        // start the parse; those callbacks set no retry flag for them and leave failures to the
        // chain.
        loadingPageInfosRootRequest_->setDelegate(self(), "pageInfos_");
        loadingXmlRootRequest_ =
            userContext_->requestAssetForMagazineIssue(info_, kMetadataType, kMetadataFormat, "0");
        loadingXmlRootRequest_->setDelegate(self(), "xml_");
        loadingMetadataRootRequest_ =
            VnChainedRequest::chainedRequestWithFirstRequest(loadingPageInfosRootRequest_, self());
        loadingMetadataRootRequest_->setDelegate(self(), "loadingMetadata_");
    }
    return loadingMetadataRootRequest_->jointRequest();
}

// Called by the chain after a step: after the page infos it names the XML request as the next
// step, and after any other step it passes the result on. For a returned item every step ends with
// a failure that names the return.
Ref<plat::Object> VnMagazineIssueContext::processRequest_result(Ref<VnRequestContext> request,
                                                                Ref<VnRequestResult> result) {
    if (itemReturned())
        return VnRequestResult::failedResultWithErrorMessage(kItemReturned);
    if (request == loadingPageInfosRootRequest_)
        return loadingXmlRootRequest_;
    return result;
}

// One preview request per page, created once and shared through joint requests; the preview id
// asks for a 240×320 JPEG.
Ref<VnRequestContext> VnMagazineIssueContext::requestForPreviewPage(int32_t sourcePageIndex) {
    auto& slot = previewRequestMap_[sourcePageIndex];
    if (!slot) {
        auto id = VnContentAssetId::idWithMagazineIssueCode(
            info_->code(), std::to_string(sourcePageIndex), VnAssetTypePagePreview,
            VnAssetFormatTypeJPG);
        id->setWidth(240);
        id->setHeight(320);
        slot = std::make_shared<VnContentAssetRequest>(id, userContext_);
    }
    return slot->jointRequest();
}

void VnMagazineIssueContext::startRequestPageContentAssetWithSourcePageIndex(
    int32_t sourcePageIndex) {
    if (itemReturned())
        return;
    if (contentAssetAvailbleAtSourcePageIndex(sourcePageIndex)) {
        auto weak = weakSelf<VnMagazineIssueContext>();
        // When the file is already cached the delegate is told on a later run-loop pass, after
        // this call returns; the perform is registered with this object as target, so
        // cancelLoading's cancelPerforms drops it.
        plat::RunLoop::current().perform(
            [weak, sourcePageIndex] {
                if (auto me = weak.lock())
                    plat::sendIfResponds(me->delegate_,
                                         VnMagazineIssueContextDelegate::kRequestedPageAvailable,
                                         me, sourcePageIndex);
            },
            0, plat::commonModes(), this, "notifyRequestPageAvailable:");
        return;
    }
    // The mark makes processPageFileArrivalAtIndex send kRequestedPageAvailable once the file
    // arrives.
    customRequestedSourcePageIndices_.insert(sourcePageIndex);
    // Has no effect when no request for the page is queued yet.
    prioritizePageWithSourcePageIndex(sourcePageIndex);
}

void VnMagazineIssueContext::prioritizePageWithSourcePageIndex(int32_t sourcePageIndex) {
    if (auto request = pageRequestManager_->requestForId(
            plat::Value(plat::Number::fromInt64(sourcePageIndex, 'i'))))
        pageRequestManager_->prioritizeRequest(request);
}

void VnMagazineIssueContext::cancelLoading() {
    stopRetryTimer();
    // Queued page and page-info requests are cancelled and their queues emptied; the metadata
    // chain and the locating request are not queued, so they are cancelled separately.
    pageRequestManager_->cancelAndClearQueue();
    commonRequestQueue_->cancelAndClearQueue();
    if (loadingMetadataRootRequest_)
        loadingMetadataRootRequest_->cancel();
    if (auto locating = std::move(assetFileUrlRequest_))
        locating->cancel();
    for (auto& [index, page] : pageContextMap_)
        page->cancelLoading();
    // Drops pending run-loop notices aimed at this object, such as requested-page-available and
    // page-fetch-failed.
    plat::RunLoop::current().cancelPerforms(this);
    // What failed before the cancel is no verdict on a loading started afresh.
    failedPageFetches_.clear();
    locatingPages_.clear();
    downloading_ = false;
    retryFullLoad_ = false;
    // Invalidates every `again` continuation captured before this cancel.
    ++loadingGeneration_;
}

// ---- Callbacks ----------------------------------------------------------------------------------

void VnMagazineIssueContext::pageInfos_request_didFinishWithResult(Ref<VnRequestContext> request,
                                                                   Ref<VnRequestResult> result) {
    // Any return value that is not a snapshot is treated as a failure.
    auto snapshot =
        result->succeed() ? result->returnValue().as<VnUpdatedLocalSnapshot>() : nullptr;
    // The list of an item returned meanwhile is not this opening's to keep: its files and its
    // entry in the library went with the return.
    if (itemReturned())
        return;
    if (!snapshot) {
        // Asked for again on the retry timer's next tick.
        if (request != loadingPageInfosRootRequest_) {
            retryFullLoad_ = true;
            ensureRetryTimer();
        }
        return;
    }
    // The items are sorted by presentation index before the list is kept.
    auto list = VnInfoListValue(VnSortedByPresentationIndex(snapshot->items())).array();
    if (sampleEnded()) {
        // The sample ended while its list was on its way (a loan of the item came): the opening
        // goes on with the list as its own, and nothing of it is kept, for kept it would stand as
        // the loan's.
        pageArray_ = std::move(list);
    } else {
        // Stored both on the item and in this opening; when the service reports an update, it is
        // saved with the sample or announced to the library.
        info_->pageArray_ = list;
        pageArray_ = std::move(list);
        if (snapshot->hasUpdated()) {
            if (info_->isSample_)
                userContext_->saveBookSample(info_);
            else if (auto library = userContext_->libraryDomain())
                library->notifyItemsAddOrUpdate({info_});
        }
    }
    // Resumes whoever asked, `again` or startLoadingWithPages; the root request has no
    // continuation, so nothing runs for it.
    runContinuation(request->userInfo());
    plat::sendIfResponds(delegate_, VnMagazineIssueContextDelegate::kDidFinishLoadingPageInfos,
                         self<VnMagazineIssueContext>());
}

void VnMagazineIssueContext::xml_request_didFinishWithResult(Ref<VnRequestContext> request,
                                                             Ref<VnRequestResult> result) {
    if (itemReturned())
        return;
    // A successful fetch starts the background parse, unless the metadata has already been parsed
    // or a read is pending.
    if (result->succeed())
        prepareRenderingMetadata();
    if (!result->succeed() && request != loadingXmlRootRequest_) {
        // Not at once: on the retry timer's next tick.
        retryFullLoad_ = true;
        ensureRetryTimer();
        return;
    }
    // Runs on success, and also on failure of the root request, whose user info holds no
    // continuation.
    runContinuation(request->userInfo());
}

void VnMagazineIssueContext::pageFile_request_didFinishWithResult(Ref<VnRequestContext> request,
                                                                  Ref<VnRequestResult> result) {
    // The request carries its page info as user info; without it the reply cannot be tied to a
    // page.
    auto page = request->userInfo().as<VnPageInfo>();
    if (!page)
        return;
    if (result->succeed()) {
        processPageFileArrivalAtIndex(page->sourcePageIndex());
        return;
    }
    // A failed page waits in delayedPageInfos_, added only once, for the retry timer to queue it
    // again with priority.
    if (std::find(delayedPageInfos_.begin(), delayedPageInfos_.end(), page) ==
        delayedPageInfos_.end())
        delayedPageInfos_.push_back(page);
    // User cancels are not recorded as failures.
    if (!result->isUserCancelled())
        pageFetchFailed(page->sourcePageIndex(), result);
}

// Returns the result of the page's last failed fetch, or null when none is recorded or it was
// cleared by a new request or an arrival.
Ref<VnRequestResult> VnMagazineIssueContext::pageFetchFailure(int32_t sourcePageIndex) const {
    const auto it = failedPageFetches_.find(sourcePageIndex);
    return it == failedPageFetches_.end() ? nullptr : it->second;
}

// Registers a one-shot callback for the page's next failure; owner ties the wait to the caller's
// life, and waits whose owner is gone are pruned on each registration and delivery.
void VnMagazineIssueContext::whenPageFetchFails(
    int32_t sourcePageIndex, std::weak_ptr<const void> owner,
    std::function<void(const Ref<VnRequestResult>&)> then) {
    std::erase_if(pageFetchWaits_, [](const PageFetchWait& wait) { return wait.owner.expired(); });
    pageFetchWaits_.push_back({sourcePageIndex, std::move(owner), std::move(then)});
}

void VnMagazineIssueContext::pageFetchFailed(int32_t sourcePageIndex,
                                             const Ref<VnRequestResult>& result) {
    // Recorded even when no one is waiting, so a later pageFetchFailure query still sees it.
    failedPageFetches_[sourcePageIndex] = result;
    if (std::none_of(
            pageFetchWaits_.begin(), pageFetchWaits_.end(),
            [&](const PageFetchWait& wait) { return wait.sourcePageIndex == sourcePageIndex; }))
        return;
    // Told once the request that failed has ended, and only while the page has not been asked
    // for again since.
    plat::RunLoop::current().perform(
        [weak = weakSelf<VnMagazineIssueContext>(), sourcePageIndex, result] {
            const auto me = weak.lock();
            // Skipped when the failure was cleared or replaced before the notice runs, for example
            // when the page was requested again in between.
            if (!me || me->pageFetchFailure(sourcePageIndex) != result)
                return;
            std::vector<std::function<void(const Ref<VnRequestResult>&)>> due;
            // Matching waits are removed before being called, so each fires only once, and a
            // callback that registers again is kept for the next failure.
            std::erase_if(me->pageFetchWaits_, [&](PageFetchWait& wait) {
                if (wait.owner.expired())
                    return true;
                if (wait.sourcePageIndex != sourcePageIndex)
                    return false;
                due.push_back(std::move(wait.then));
                return true;
            });
            for (const auto& then : due)
                then(result);
        },
        0, plat::commonModes(), this, "notifyPageFetchFailed");
}

// Progress goes to the page context's delegate; the context is created if it does not exist yet.
void VnMagazineIssueContext::pageFile_request_progressReport(Ref<VnRequestContext> request,
                                                             VnRequestProgress progress) {
    auto page = request->userInfo().as<VnPageInfo>();
    if (!page)
        return;
    auto pageContext = pageContextWithSourcePageIndex(page->sourcePageIndex());
    plat::sendIfResponds(pageContext->delegate(),
                         VnMagazineIssuePageContextDelegate::kLoadingProgress, pageContext,
                         progress);
}

void VnMagazineIssueContext::processPageFileArrivalAtIndex(int32_t sourcePageIndex) {
    forgetPageFetchFailure(sourcePageIndex);
    auto page = pageContextWithSourcePageIndex(sourcePageIndex);
    // finishedPageMap() first builds the map from the archive if needed; the assignment then makes
    // sure this page is in it either way.
    finishedPageMap()[sourcePageIndex] = page;
    plat::sendIfResponds(delegate_, VnMagazineIssueContextDelegate::kPageAvailable,
                         self<VnMagazineIssueContext>(), sourcePageIndex);
    page->_didFinishLoadingPage();
    // erase returns 1 only for pages asked for through
    // startRequestPageContentAssetWithSourcePageIndex, so that notice is sent once per request.
    if (customRequestedSourcePageIndices_.erase(sourcePageIndex))
        plat::sendIfResponds(delegate_, VnMagazineIssueContextDelegate::kRequestedPageAvailable,
                             self<VnMagazineIssueContext>(), sourcePageIndex);
    checkFinished();
}

void VnMagazineIssueContext::checkDelayedPages() {
    // A return noticed on a tick stops all loading, this timer included.
    if (itemReturned()) {
        cancelLoading();
        return;
    }
    // The flag is cleared before the restart, so a failure during the reload sets it again for the
    // next tick.
    if (retryFullLoad_) {
        retryFullLoad_ = false;
        startLoadingAllPages();
    }
    // The list is taken out before pages are requeued, so pages that fail again during this pass
    // wait for the next tick.
    auto delayed = std::move(delayedPageInfos_);
    delayedPageInfos_.clear();
    for (const auto& page : delayed) {
        enqueuePageRequest(page);
        // Delayed pages go to the front of the queue.
        prioritizePageWithSourcePageIndex(page->sourcePageIndex());
    }
}

// Brings one page in line with the cache: a cached file is handled as an arrival, and a missing
// one is removed from the finished map so the next completion check counts it as missing.
void VnMagazineIssueContext::refreshPageContextAtSourcePageIndex(int32_t sourcePageIndex) {
    if (contentAssetAvailbleAtSourcePageIndex(sourcePageIndex))
        processPageFileArrivalAtIndex(sourcePageIndex);
    else
        finishedPageMap().erase(sourcePageIndex);
}

// Page contexts with interactive files in flight are tracked by source index, so a repeated start
// from the same page is counted once.
void VnMagazineIssueContext::_notifyInteractiveAssetDidStartLoading(
    const Ref<VnMagazineIssuePageContext>& page) {
    loadingInteractivePageContextMap_[page->sourcePageIndex()] = page;
}

void VnMagazineIssueContext::_notifyInteractiveAssetDidFinishLoading(
    const Ref<VnMagazineIssuePageContext>& page) {
    loadingInteractivePageContextMap_.erase(page->sourcePageIndex());
    // Only when the last one finishes is the delegate told and completion checked again.
    if (loadingInteractivePageContextMap_.empty()) {
        plat::sendIfResponds(delegate_,
                             VnMagazineIssueContextDelegate::kDidFinishLoadingInteractive,
                             self<VnMagazineIssueContext>());
        checkFinished();
    }
}

// When one page receives an interactive file, finished pages that also list that file but lack it
// restart their interactive loading; they are collected first so the map is not walked while
// loading starts.
void VnMagazineIssueContext::_notifyInteractiveFileArrived(const std::string& fileId,
                                                           const VnMagazineIssuePageContext* from) {
    std::vector<Ref<VnMagazineIssuePageContext>> waiting;
    for (const auto& [index, page] : finishedPageMap()) {
        if (page && page.get() != from && page->interactiveFileIds().contains(fileId) &&
            !page->interactiveAssetWithId(fileId))
            waiting.push_back(page);
    }
    for (const auto& page : waiting)
        page->startLoadingInteractiveAssets();
}

void VnMagazineIssueContext::checkFinished() {
    // The library no longer holds a returned item: nothing of it is marked there.
    if (itemReturned())
        return;
    // Sent on every page's arrival: it costs the same however many pages the item has.
    bool complete = loadingInteractivePageContextMap_.empty() &&
                    finishedPageCount() == pageInfoCount() && metadataAvailable();
    // The interactive files are checked against the cache only until one full pass finds them all;
    // startQueuePageLoading resets the flag when the set of files changes.
    if (complete && !interactiveFilesCached_) {
        itemArchive()->preloadAllCacheAssets();
        for (const auto& fileId : allInteractiveFileIds()) {
            if (!userContext_->isContentAssetAvaiableWithId(
                    interactiveContentAssetIdWithFileId(fileId))) {
                complete = false;
                break;
            }
        }
        interactiveFilesCached_ = complete;
    }
    // Complete means no interactive loading is under way, the finished page files equal the page
    // infos, and the metadata is present; for example, 24 page infos with 23 finished files is
    // incomplete. Finishing also stops the retry timer.
    if (complete) {
        if (!info_->finished_)
            userContext_->markFinished(info_);
        stopRetryTimer();
    } else if (info_->finished_) {
        userContext_->markUnfinished(info_);
    }
    // Read after markFinished, so downloading_ clears in the same call that finishes the item.
    if (info_->finished_)
        downloading_ = false;
}

// ---- Covers -------------------------------------------------------------------------------------

Ref<VnContentAssetId> VnMagazineIssueContext::assetIdForCoverFrameSize(VnSize size) const {
    // A zero size names the full-resolution cover with empty size text; otherwise each dimension
    // is truncated to an int, so 120.7×160.2 gives "120x160".
    const bool full = size.width == 0 && size.height == 0;
    const std::string text = full ? std::string()
                                  : std::to_string(static_cast<int>(size.width)) + "x" +
                                        std::to_string(static_cast<int>(size.height));
    return VnContentAssetId::idWithMagazineIssueCode(info_->code(), text, VnAssetTypeCover,
                                                     VnAssetFormatTypeJPG);
}

// Returns null when the cover is not cached; no request is made here.
Ref<VnContentAsset> VnMagazineIssueContext::coverAssetWithFrameSize(VnSize size) const {
    auto id = assetIdForCoverFrameSize(size);
    return userContext_->isContentAssetAvaiableWithId(id) ? userContext_->contentAssetWithId(id)
                                                          : nullptr;
}

Ref<VnContentAsset> VnMagazineIssueContext::coverAssetWithFullSize() const {
    return coverAssetWithFrameSize({});
}

// Writes only into an existing cache entry and does nothing when cachedAssetWithId returns none.
void VnMagazineIssueContext::updateCoverAssetWithFrameSize(VnSize size,
                                                           std::span<const uint8_t> imageData) {
    if (auto asset = userContext_->cachedAssetWithId(assetIdForCoverFrameSize(size)))
        asset->replaceWithData(imageData);
}

// Returns false when the full cover is not cached; otherwise the cached asset becomes the item's
// full-resolution cover data provider.
bool VnMagazineIssueContext::tryLoadFullResolutionCoverImage() {
    auto cover = coverAssetWithFullSize();
    if (!cover)
        return false;
    info_->setFullResolutionCoverImageDataProvider(cover);
    return true;
}

// Fits original into target while keeping its aspect ratio, then rounds, trying width-bound first
// and height-bound when the height would overflow. For example, 600×800 into 300×300 gives a
// height of 300×800/600 = 400 > 300, so the width is 300×600/800 = 225 and the result is 225×300.
// A non-positive original dimension gives a zero size.
VnSize VnMagazineIssueContext::coverImageSizeForOriginalSize(VnSize original, VnSize target) {
    if (original.width <= 0 || original.height <= 0)
        return {};
    const double height = target.width * original.height / original.width;
    VnSize fitted = height > target.height
                        ? VnSize{target.height * original.width / original.height, target.height}
                        : VnSize{target.width, height};
    return {std::nearbyint(fitted.width), std::nearbyint(fitted.height)};
}

// A zero size sets no user info; otherwise the raw size values are passed as "WxH" text, and the
// returned proxy has this object as its proxy delegate.
Ref<VnRequestContext> VnMagazineIssueContext::requestForCoverWithFrameSize(VnSize size) {
    auto request = userContext_->newCoverRequestWithIssueInfo(info_);
    if (size.width != 0 || size.height != 0)
        request->setUserInfo(
            plat::Value(std::to_string(size.width) + "x" + std::to_string(size.height)));
    return request->proxyWithProxyDelegate(self());
}
