// The small types of the record set protocol: states, events, buffers,
// read modes and flags. Apart from TDataSet.h, so that a header that only
// names them (a link, a view, a concrete record set's row layout) does not
// pull in the whole record set.
#pragma once

#include <cstddef>
#include <cstdint>

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
    dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
    deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
    deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

// What an error event decides: pass the error on, end silently, or retry.
enum TDataAction { daFail, daAbort, daRetry };

// A record buffer, laid out by the concrete record set.
using TRecordBuffer = std::byte*;
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// Options of Resync.
enum TResyncOption : unsigned { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;

// Bytes of a bookmark: a row's signed 32-bit record number.
constexpr int BookmarkSize = 4;

// The notification's second value: a TField* for field events, a scroll
// distance, a TField** for focus requests, a flag for disabled state changes.
using TEventInfo = std::intptr_t;
