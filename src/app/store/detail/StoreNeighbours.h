#pragma once
// The item detail's neighbours: the active user context (through GlobalService's store context),
// the library shelves and the opening of an item in the reader (through their seams in
// AreaSeams). Each does nothing when its neighbour is missing.
#include <cstdint>
#include <functional>

#include "platform/core/Object.h"

class VnBookStoreUserContext;
class VnMagazineIssueInfo;

namespace store_neighbours {

Ref<VnBookStoreUserContext> activeUserContext();
void refreshLibrary();
// The member has just taken a loan of the item: the member's sample of it ends, and the library
// shelves drop what they asked before it (a refresh asked after this starts afresh).
void loanTaken(const Ref<VnMagazineIssueInfo>& item);
// False when the item will not open in the reader: the member has been told why (and has
// answered), or nothing can open it. When it is on its way but its opening ends without the
// reader, `whenNotShown` is called then.
bool openReader(const Ref<VnMagazineIssueInfo>& item, std::function<void()> whenNotShown = {});
void cancelLibraryLoading();
// Has the observer hear "bookStoreContextActiveUserContextDidChange:" (the store context) each
// time another member signs in or the member signs out; the observer is not retained.
void observeActiveUserChanges(const Ref<plat::Object>& observer);
// Calls `updated` each time the library of the member signed in has taken an update (the shelves
// keep it as the service says), for as long as the observer lives; the observer is not retained.
void observeLibraryUpdates(const Ref<plat::Object>& observer, std::function<void()> updated);
// The user context that keeps, now, the stored library of the member a request was sent for when
// its context's libraryMark() was `sentAt`: the one signed in now when it is that member's (who
// may have signed in again since), else the one the request was sent with; none when the member
// has signed in again and left since (what a later context kept of her library lies on disk only:
// her shelves' next update says what she holds).
Ref<VnBookStoreUserContext> storedLibraryOf(const Ref<VnBookStoreUserContext>& sentFor,
                                            uint64_t sentAt);
// The service gave back the item's loan by a return sent for a member at `sentAt`: the item
// leaves her stored library, at once while she is the member signed in. For a member who has left
// it leaves only while her library still lists that loan: a loan of the item taken since stays,
// files and all, and where that cannot be told her library is left to her shelves' next update.
void loanGivenBack(const Ref<VnBookStoreUserContext>& sentFor, const Ref<VnMagazineIssueInfo>& item,
                   uint64_t sentAt);

}  // namespace store_neighbours
