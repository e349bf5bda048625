// Watches the client calls a test makes: counts them by function name while
// installed, and can run an action just before the N-th call of a function
// (to cut a server off in the middle of an operation, say). Both can be
// narrowed to the statements whose text begins with given words ("update",
// "execute block"), so that a test of a walk's writes does not change when a
// select is added before or after them. A statement's text is known when it
// was prepared while the watch was installed: a test that counts the calls
// of a record set's statements installs it before the record set is opened
// (and resets the counts after).
#pragma once

#include "ibclient/binding/IGDSLibrary.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

class TClientCalls : public TClientCallObserver {
public:
    TClientCalls() { SetClientCallObserver(this); }
    ~TClientCalls() override
    {
        SetClientCallObserver(nullptr);
        if (FAction && FBeforeWords && Unknown(FBeforeFunction) > 0)
            ADD_FAILURE() << "The action for " << FBeforeFunction << " never ran: " << kUnknownTexts;
    }
    TClientCalls(const TClientCalls&) = delete;
    TClientCalls& operator=(const TClientCalls&) = delete;

    // Calls of one function since installed (or since Reset).
    int Count(const std::string& function) const
    {
        const auto it = FCounts.find(function);
        return it == FCounts.end() ? 0 : it->second;
    }
    // Calls of one function on the statements whose text begins with Words,
    // letter case and leading blanks aside.
    int Count(const std::string& function, const QString& words) const
    {
        // A count that left some calls out would pass for a true one.
        EXPECT_EQ(Unknown(function), 0) << "Calls of " << function << " not counted: " << kUnknownTexts;
        int count = 0;
        for (const auto& [call, n] : FStatementCounts)
            if (call.first == function && Begins(call.second, words))
                count += n;
        return count;
    }
    int Total() const
    {
        int total = 0;
        for (const auto& entry : FCounts)
            total += entry.second;
        return total;
    }
    void Reset()
    {
        FCounts.clear();
        FStatementCounts.clear();
    }

    // Runs Action just before the N-th call of Function from now on
    // (counting from 1).
    void Before(const std::string& function, int n, std::function<void()> action)
    {
        Arm(function, std::nullopt, n, std::move(action));
    }
    // The same, counting only the calls on statements that begin with Words.
    void Before(const std::string& function, const QString& words, int n, std::function<void()> action)
    {
        Arm(function, words, n, std::move(action));
    }

    void BeforeHandleCall(const char* name, std::span<const FB_API_HANDLE> handles, const char* text) override
    {
        // The dynamic statement calls name their statement last (after the
        // connection or transaction they use); the immediate ones have none.
        const std::string_view call(name);
        if (!call.starts_with("isc_dsql_") || call.find("imm") != std::string_view::npos || handles.empty())
            return;
        const FB_API_HANDLE statement = handles.back();
        if (text && call == "isc_dsql_prepare")
            FTexts[statement] = QString::fromUtf8(text);
        const auto it = FTexts.find(statement);
        const QString& current = it == FTexts.end() ? FNoText : it->second;
        ++FStatementCounts[{name, current}];
        if (FBeforeWords && FBeforeFunction == name && Begins(current, *FBeforeWords))
            Fire();
    }

    bool BeforeCall(const char* name, ISC_STATUS*) override
    {
        ++FCounts[name];
        if (!FBeforeWords && FBeforeFunction == name)
            Fire();
        return false;
    }

private:
    static constexpr const char* kUnknownTexts =
        "they were made on statements prepared before this TClientCalls was installed, whose text it does not "
        "know. Install it before the record set is opened, and Reset() it after.";

    // Words: none to count every call of Function.
    void Arm(const std::string& function, std::optional<QString> words, int n, std::function<void()> action)
    {
        FBeforeFunction = function;
        FBeforeWords = std::move(words);
        FBeforeN = n;
        FBeforeSeen = 0;
        FAction = std::move(action);
    }
    // Calls of Function on statements whose text is not known.
    int Unknown(const std::string& function) const
    {
        const auto it = FStatementCounts.find({function, FNoText});
        return it == FStatementCounts.end() ? 0 : it->second;
    }
    static bool Begins(const QString& text, const QString& words)
    {
        return QStringView(text).trimmed().startsWith(words, Qt::CaseInsensitive);
    }
    void Fire()
    {
        if (!FAction || ++FBeforeSeen != FBeforeN)
            return;
        auto action = std::move(FAction);
        FAction = nullptr;
        action();
    }

    std::map<std::string, int> FCounts;
    // Each statement's text as last prepared, and the calls on each text.
    std::map<FB_API_HANDLE, QString> FTexts;
    std::map<std::pair<std::string, QString>, int> FStatementCounts;
    const QString FNoText;
    std::string FBeforeFunction;
    std::optional<QString> FBeforeWords;
    int FBeforeN = 0;
    int FBeforeSeen = 0;
    std::function<void()> FAction;
};
