// TLargeintField: a 64-bit integer column. Text is parsed like an integer
// field's, in 64 bits; only the field's own range, when set, is checked. The
// conversions are TIntegralField's.
#pragma once

#include "ibclient/dataset/TIntegralField.h"

class TLargeintField : public TIntegralField<std::int64_t> {
public:
    explicit TLargeintField(TComponent* AOwner);

    int DataSize() const override { return 8; }

protected:
    int DefaultDisplayWidth() const override { return 15; }
};
