/*
 * Keeps, for each member and each member-and-item pair, the latest mark something was noted under,
 * all drawn from one counter, and answers whether a given mark has since been overtaken.
 */
#include "vnlib/domain/context/VnMemberLibraryJournal.h"

#include <algorithm>

void VnMemberLibraryJournal::noteContextMade(const std::string& member) {
    // A fresh mark, later than any request marked so far.
    contextsMade_[member] = ++sequence_;
}

void VnMemberLibraryJournal::noteItemChanged(const std::string& member, const std::string& code) {
    itemsChanged_[{member, code}] = ++sequence_;
}

void VnMemberLibraryJournal::noteItemChanged(const std::string& member, const std::string& code,
                                             uint64_t sentAt) {
    auto& latest = itemsChanged_[{member, code}];
    // operator[] starts an unseen pair at 0; max keeps a late answer to an older request from
    // lowering a newer mark.
    latest = std::max(latest, sentAt);
}

bool VnMemberLibraryJournal::contextMadeSince(const std::string& member, uint64_t mark) const {
    const auto made = contextsMade_.find(member);
    return made != contextsMade_.end() && made->second > mark;
}

bool VnMemberLibraryJournal::itemChangedSince(const std::string& member, const std::string& code,
                                              uint64_t mark) const {
    const auto changed = itemsChanged_.find({member, code});
    return changed != itemsChanged_.end() && changed->second > mark;
}
