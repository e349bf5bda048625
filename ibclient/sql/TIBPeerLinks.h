// TIBPeerLinks: the bookkeeping a connection keeps of its transactions and a
// transaction of its connections, written once for both sides. Each side
// lists its peers in a slot list and may name one of them its default, whose
// destruction it watches; a link is two-sided, so a peer that leaves one
// side's list is taken out of the other side's list too.
//
// Each side holds one, set up once with its list, its default and how a
// peer finds and drops that side in its own list.
#pragma once

#include "ibclient/base/TSlotList.h"

template <class Self, class Peer>
class TIBPeerLinks {
public:
    // How a peer finds Self in its own list, and empties that slot.
    using TFindSelf = int (Peer::*)(const Self*) const;
    using TRemoveSelf = void (Peer::*)(int);

    TIBPeerLinks(Self* Owner, TSlotList<Peer>& Peers, Peer*& Default, TFindSelf FindSelf, TRemoveSelf RemoveSelf)
        : FOwner(Owner), FPeers(Peers), FDefault(Default), FFindSelf(FindSelf), FRemoveSelf(RemoveSelf)
    {
    }

    // Empties Slot of the list and takes the owner out of that peer's list;
    // a peer that was the default stops being it. A bad or empty slot is
    // ignored.
    void Remove(int Slot)
    {
        Peer* peer = FPeers.Remove(Slot);
        if (!peer)
            return;
        (peer->*FRemoveSelf)((peer->*FFindSelf)(FOwner));
        if (peer == FDefault) {
            FOwner->RemoveFreeNotification(peer);
            FDefault = nullptr;
        }
    }

    void RemoveAll()
    {
        for (int i = 0; i < FPeers.Size(); ++i)
            Remove(i);
    }

    // The default peer, or else the first listed peer for which IsDefault
    // holds (one that names the owner its own default), or none.
    template <class Predicate>
    Peer* FindDefault(Predicate IsDefault) const
    {
        if (FDefault)
            return FDefault;
        Peer* found = nullptr;
        FPeers.ForEach([&](Peer* peer, int) {
            if (!found && IsDefault(peer))
                found = peer;
        });
        return found;
    }

private:
    Self* FOwner;
    TSlotList<Peer>& FPeers;
    Peer*& FDefault;
    TFindSelf FFindSelf;
    TRemoveSelf FRemoveSelf;
};
