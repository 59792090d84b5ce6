// A vector whose copies share one buffer until one of them is written to. The big pieces of the
// document (each CHR layer's tiles, the composite, each sprite frame's pixels) are held in it, so
// an undo snapshot of a large project copies a few pointers instead of megabytes of pixels, and
// only the piece an edit writes to is copied, once, by that edit.
//
// Reading through a const object never copies. Any non-const access (operator[], iterators,
// data(), mut()) first makes the buffer this object's own, so a write can never reach another
// copy. Code that only reads should do so through a const reference, or it pays for a copy the
// first time it touches a piece after a snapshot.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace nes {

// Where piece stamps come from: each write takes the next number, so two pieces with the same
// stamp (other than 0) hold the same values.
inline uint64_t nextPieceStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Bytes copied because a shared piece was written to: benchmarks read it to show what an edit
// after a snapshot really copies.
inline std::atomic<size_t>& sharedPieceBytesCopied() {
    static std::atomic<size_t> bytes{0};
    return bytes;
}

template <class T>
class CowVector {
public:
    using Vec = std::vector<T>;
    using value_type = T;
    using size_type = typename Vec::size_type;
    using iterator = typename Vec::iterator;
    using const_iterator = typename Vec::const_iterator;
    using reference = T&;
    using const_reference = const T&;

    CowVector() = default;
    CowVector(const CowVector&) = default;
    CowVector(CowVector&& o) noexcept : p_(std::move(o.p_)), stamp_(o.stamp_) { o.stamp_ = 0; }
    CowVector& operator=(const CowVector&) = default;
    CowVector& operator=(CowVector&& o) noexcept {
        if (this != &o) {
            p_ = std::move(o.p_);
            stamp_ = o.stamp_;
            o.stamp_ = 0;
        }
        return *this;
    }
    CowVector(const Vec& v) : p_(std::make_shared<Vec>(v)), stamp_(nextPieceStamp()) {}
    CowVector(Vec&& v) : p_(std::make_shared<Vec>(std::move(v))), stamp_(nextPieceStamp()) {}
    CowVector(std::initializer_list<T> list) : p_(std::make_shared<Vec>(list)), stamp_(nextPieceStamp()) {}
    explicit CowVector(size_type n, const T& value = T())
        : p_(std::make_shared<Vec>(n, value)), stamp_(nextPieceStamp()) {}
    CowVector& operator=(const Vec& v) {
        if (p_ && p_.use_count() == 1) *p_ = v;  // keeps this buffer's memory
        else p_ = std::make_shared<Vec>(v);
        stamp_ = nextPieceStamp();
        return *this;
    }
    CowVector& operator=(Vec&& v) {
        p_ = std::make_shared<Vec>(std::move(v));
        stamp_ = nextPieceStamp();
        return *this;
    }

    // --- Reading.
    const Vec& get() const { return p_ ? *p_ : empty_(); }
    operator const Vec&() const { return get(); }
    size_type size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const T& operator[](size_type i) const { return get()[i]; }
    const T& at(size_type i) const { return get().at(i); }
    const T& front() const { return get().front(); }
    const T& back() const { return get().back(); }
    const T* data() const { return get().data(); }
    const_iterator begin() const { return get().begin(); }
    const_iterator end() const { return get().end(); }
    const_iterator cbegin() const { return get().begin(); }
    const_iterator cend() const { return get().end(); }
    // True when another copy holds the same buffer.
    bool shared() const { return p_ && p_.use_count() > 1; }
    // Changes whenever the values may have changed: every write access takes a new stamp, copies
    // keep it. Equal stamps mean equal values (0: never written, empty), so a view keyed on
    // stamps sees every edit without reading the values; a different stamp may still hold the
    // same values (a write that put back what was there).
    uint64_t stamp() const { return stamp_; }

    // --- Writing: the buffer becomes this object's own first.
    Vec& mut() {
        stamp_ = nextPieceStamp();
        if (!p_) {
            p_ = std::make_shared<Vec>();
        } else if (p_.use_count() > 1) {
            sharedPieceBytesCopied() += p_->size() * sizeof(T);
            p_ = std::make_shared<Vec>(*p_);
        } else {
            // Another thread may just have dropped its copy: see its last reads before writing.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *p_;
    }
    T& operator[](size_type i) { return mut()[i]; }
    T& at(size_type i) { return mut().at(i); }
    T& front() { return mut().front(); }
    T& back() { return mut().back(); }
    T* data() { return mut().data(); }
    iterator begin() { return mut().begin(); }
    iterator end() { return mut().end(); }
    // The same size changes nothing, so it keeps a shared buffer shared.
    void resize(size_type n) {
        if (n != size()) mut().resize(n);
    }
    void resize(size_type n, const T& value) {
        if (n != size()) mut().resize(n, value);
    }
    void reserve(size_type n) { mut().reserve(n); }
    void clear() {
        p_ = std::make_shared<Vec>();
        stamp_ = nextPieceStamp();
    }
    void assign(size_type n, const T& value) {
        if (p_ && p_.use_count() == 1) p_->assign(n, value);
        else p_ = std::make_shared<Vec>(n, value);
        stamp_ = nextPieceStamp();
    }
    template <class It>
    void assign(It first, It last) {
        if (p_ && p_.use_count() == 1) p_->assign(first, last);
        else p_ = std::make_shared<Vec>(first, last);
        stamp_ = nextPieceStamp();
    }
    void push_back(const T& v) { mut().push_back(v); }
    void push_back(T&& v) { mut().push_back(std::move(v)); }
    template <class... A>
    T& emplace_back(A&&... a) { return mut().emplace_back(std::forward<A>(a)...); }
    void pop_back() { mut().pop_back(); }
    template <class... A>
    iterator insert(const_iterator pos, A&&... a) {
        const auto at = pos - get().begin();
        Vec& v = mut();
        return v.insert(v.begin() + at, std::forward<A>(a)...);
    }
    iterator erase(const_iterator pos) {
        const auto at = pos - get().begin();
        Vec& v = mut();
        return v.erase(v.begin() + at);
    }
    iterator erase(const_iterator first, const_iterator last) {
        const auto a = first - get().begin(), b = last - get().begin();
        Vec& v = mut();
        return v.erase(v.begin() + a, v.begin() + b);
    }
    void swap(CowVector& o) noexcept {
        p_.swap(o.p_);
        std::swap(stamp_, o.stamp_);
    }

    friend bool operator==(const CowVector& a, const CowVector& b) { return a.p_ == b.p_ || a.get() == b.get(); }
    friend bool operator!=(const CowVector& a, const CowVector& b) { return !(a == b); }
    friend bool operator==(const CowVector& a, const Vec& b) { return a.get() == b; }
    friend bool operator!=(const CowVector& a, const Vec& b) { return !(a.get() == b); }
    friend bool operator==(const Vec& a, const CowVector& b) { return a == b.get(); }
    friend bool operator!=(const Vec& a, const CowVector& b) { return !(a == b.get()); }

private:
    static const Vec& empty_() {
        static const Vec none;
        return none;
    }
    std::shared_ptr<Vec> p_;
    uint64_t stamp_ = 0;
};

}  // namespace nes
