/*
 * Reaches the item detail's neighbours through two lookups: GlobalService's shared store context
 * for the active user, and AreaSeams for the library shelves and the reader's opening seam. Each
 * function repeats its lookup on every call, so a neighbour registered or removed later is seen
 * then; when a lookup yields nothing the call does nothing, returns null or returns false.
 */
#include "app/store/detail/StoreNeighbours.h"

#include "app/services/AreaSeams.h"
#include "app/services/GlobalService.h"
#include "app/services/IssueOpening.h"
#include "app/services/LibraryShelves.h"
#include "platform/runloop/NotificationCenter.h"
#include "vnlib/domain/context/VnBookStoreContext.h"
#include "vnlib/domain/context/VnBookStoreUserContext.h"
#include "vnlib/info/catalogue/VnMagazineIssueInfo.h"

namespace store_neighbours {

Ref<VnBookStoreUserContext> activeUserContext() {
    const auto global = GlobalService::globalShared();
    const auto context = global ? global->storeContext() : nullptr;
    return context ? context->activeUserContext() : nullptr;
}

void refreshLibrary() {
    if (const auto shelves = AreaSeams::shared().get<LibraryShelves>())
        shelves->refreshShelves(true);
}

void loanTaken() {
    if (const auto shelves = AreaSeams::shared().get<LibraryShelves>())
        shelves->loanTaken();
}

bool openReader(const Ref<VnMagazineIssueInfo>& item, std::function<void()> whenNotShown) {
    const auto opening = AreaSeams::shared().get<IssueOpening>();
    // With a null item or no opening seam the call returns false at once, and whenNotShown is
    // dropped without being called.
    return item && opening && opening->openIssue(item, std::move(whenNotShown));
}

void cancelLibraryLoading() {
    if (const auto shelves = AreaSeams::shared().get<LibraryShelves>())
        shelves->cancelLoading();
}

void observeActiveUserChanges(const Ref<plat::Object>& observer) {
    const auto global = GlobalService::globalShared();
    if (const auto context = global ? global->storeContext() : nullptr)
        context->addContextObserver(observer);
}

void observeLibraryUpdates(const Ref<plat::Object>& observer, std::function<void()> updated) {
    plat::NotificationCenter::defaultCenter().addObserver(
        observer,
        [updated = std::move(updated)](const plat::Notification& notification) {
            // Another user's library (one who has left, whose update ends late) is not shown.
            const auto user = activeUserContext();
            // The active user is looked up when the notification arrives, not when the observer is
            // added, so a later sign-in is followed; the match is by identity with the
            // notification's object.
            if (user && notification.object.get() == user.get())
                updated();
        },
        VnUserLibraryDidUpdateNotification);
}

}  // namespace store_neighbours
