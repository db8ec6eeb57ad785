#include "vnlib/domain/context/VnMemberLibraryJournal.h"

void VnMemberLibraryJournal::noteContextMade(const std::string& member) {
    contextsMade_[member] = ++sequence_;
}

void VnMemberLibraryJournal::noteItemJoined(const std::string& member, const std::string& code) {
    itemsJoined_[{member, code}] = ++sequence_;
}

bool VnMemberLibraryJournal::contextMadeSince(const std::string& member, uint64_t mark) const {
    const auto made = contextsMade_.find(member);
    return made != contextsMade_.end() && made->second > mark;
}

bool VnMemberLibraryJournal::itemJoinedSince(const std::string& member, const std::string& code,
                                             uint64_t mark) const {
    const auto joined = itemsJoined_.find({member, code});
    return joined != itemsJoined_.end() && joined->second > mark;
}
