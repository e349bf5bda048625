// TIBPeerLinks: the bookkeeping a connection keeps of its transactions and a
// transaction of its connections, written once for both sides. Each side
// lists its peers in a slot list and may name one of them its default, whose
// destruction it watches; a link is two-sided, so a peer that leaves one
// side's list is taken out of the other side's list too.
#pragma once

#include "ibclient/base/TSlotList.h"

template <class Self, class Peer>
class TIBPeerLinks {
public:
    // How a peer finds Self in its own list, and empties that slot.
    using TFindSelf = int (Peer::*)(const Self*) const;
    using TRemoveSelf = void (Peer::*)(int);

    // Empties Slot of Peers and takes Self out of that peer's list; a peer
    // that was Self's default stops being it. A bad or empty slot is ignored.
    static void Remove(Self* Owner, TSlotList<Peer>& Peers, Peer*& Default, int Slot, TFindSelf FindSelf,
                       TRemoveSelf RemoveSelf)
    {
        Peer* peer = Peers.Remove(Slot);
        if (!peer)
            return;
        (peer->*RemoveSelf)((peer->*FindSelf)(Owner));
        if (peer == Default) {
            Owner->RemoveFreeNotification(peer);
            Default = nullptr;
        }
    }

    static void RemoveAll(Self* Owner, TSlotList<Peer>& Peers, Peer*& Default, TFindSelf FindSelf,
                          TRemoveSelf RemoveSelf)
    {
        for (int i = 0; i < Peers.Size(); ++i)
            Remove(Owner, Peers, Default, i, FindSelf, RemoveSelf);
    }

    // The default peer, or else the first listed peer for which IsDefault
    // holds (one that names Owner its own default), or none.
    template <class Predicate>
    static Peer* FindDefault(const TSlotList<Peer>& Peers, Peer* Default, Predicate IsDefault)
    {
        if (Default)
            return Default;
        Peer* found = nullptr;
        Peers.ForEach([&](Peer* peer, int) {
            if (!found && IsDefault(peer))
                found = peer;
        });
        return found;
    }
};
