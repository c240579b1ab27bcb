#pragma once
// RAII pieces over the engine's reference-counted interfaces. Internal to the database layer.
#include "FbEngine.h"

#include <firebird/Interface.h>
#include <utility>

namespace Db::Detail {

// A status vector that checks itself: Check() throws the engine's message on error.
class Status
{
public:
    Status() : FStatus(Master()->getStatus()), FWrapper(FStatus) {}
    ~Status() { FStatus->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &FWrapper; }
    Firebird::CheckStatusWrapper* Get() { return &FWrapper; }
    void Check() { CheckStatus(&FWrapper); }
    bool Failed() const { return FWrapper.getState() & Firebird::IStatus::STATE_ERRORS; }
    void Clear() { FWrapper.init(); }

private:
    Firebird::IStatus* FStatus;
    Firebird::CheckStatusWrapper FWrapper;
};

// Owns one reference of an engine interface.
template <typename T> class Ref
{
public:
    Ref() = default;
    explicit Ref(T* p) : FPtr(p) {}
    ~Ref() { reset(); }
    Ref(Ref&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept
    {
        if (this != &o) {
            reset();
            FPtr = std::exchange(o.FPtr, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    T* release() { return std::exchange(FPtr, nullptr); }
    void reset(T* p = nullptr)
    {
        if (FPtr)
            FPtr->release();
        FPtr = p;
    }

private:
    T* FPtr = nullptr;
};

// Builds a parameter block (DPB, SPB, TPB) and frees the builder.
class Xpb
{
public:
    Xpb(unsigned kind, const unsigned char* initial = nullptr, unsigned length = 0)
    {
        Status st;
        FBuilder = Util()->getXpbBuilder(st.Get(), kind, initial, length);
        st.Check();
    }
    ~Xpb() { FBuilder->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;

    Xpb& Tag(unsigned char tag)
    {
        Status st;
        FBuilder->insertTag(st.Get(), tag);
        st.Check();
        return *this;
    }
    Xpb& Str(unsigned char tag, const char* value)
    {
        Status st;
        FBuilder->insertString(st.Get(), tag, value);
        st.Check();
        return *this;
    }
    Xpb& Int(unsigned char tag, int value)
    {
        Status st;
        FBuilder->insertInt(st.Get(), tag, value);
        st.Check();
        return *this;
    }
    unsigned Length()
    {
        Status st;
        const unsigned n = FBuilder->getBufferLength(st.Get());
        st.Check();
        return n;
    }
    const unsigned char* Buffer()
    {
        Status st;
        const unsigned char* b = FBuilder->getBuffer(st.Get());
        st.Check();
        return b;
    }

private:
    Firebird::IXpbBuilder* FBuilder = nullptr;
};

} // namespace Db::Detail
