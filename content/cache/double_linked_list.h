#pragma once
// DoubleLinedList<T> and CMapList<T>: a doubly linked list whose nodes come
// from the object manager's shared class pool of their element type (500
// nodes made by the first list of that type), and a recency list on top of
// it: new or refreshed elements at the head, the least recent at the tail.
//
// Ownership: a list owns its linked nodes; a removed node goes back to the
// pool. AddToHeader/AddToTail(node) take a node that is linked nowhere.
// Elements are values (pointers in the cache), compared and hashed as such;
// CMapList holds each element at most once. Main thread only.

#include <memory>
#include <unordered_map>

#include "content/cache/class_object_pool.h"
#include "content/cache/object_manager.h"

namespace stage {

template <class T>
struct DoubleLinkedListNode {
    DoubleLinkedListNode* prev = nullptr;
    DoubleLinkedListNode* next = nullptr;
    T t{};
};

template <class T>
class DoubleLinedList {
public:
    using Node = DoubleLinkedListNode<T>;

    DoubleLinedList() : m_DoubleLinkNodePool(ObjectManager::Instance().GetOrCreatClassPool<Node>(500)) {}
    ~DoubleLinedList() {
        while (Head) RemoveNode(Head);
    }
    DoubleLinedList(const DoubleLinedList&) = delete;
    DoubleLinedList& operator=(const DoubleLinedList&) = delete;

    Node* Head = nullptr;
    Node* Tail = nullptr;
    int Count() const noexcept { return m_Count; }

    Node* AddToHeader(T t) { return AddToHeader(Fresh(std::move(t))); }
    // Null: null.
    Node* AddToHeader(std::unique_ptr<Node> owned) {
        if (!owned) return nullptr;
        Node* node = owned.release();
        node->prev = nullptr;
        if (!Head) {
            node->next = nullptr;
            Head = Tail = node;
        } else {
            node->next = Head;
            Head->prev = node;
            Head = node;
        }
        ++m_Count;
        return node;
    }

    Node* AddToTail(T t) { return AddToTail(Fresh(std::move(t))); }
    Node* AddToTail(std::unique_ptr<Node> owned) {
        if (!owned) return nullptr;
        Node* node = owned.release();
        node->next = nullptr;
        if (!Tail) {
            node->prev = nullptr;
            Head = Tail = node;
        } else {
            node->prev = Tail;
            Tail->next = node;
            Tail = node;
        }
        ++m_Count;
        return node;
    }

    // `node` must be linked in this list; null does nothing.
    void RemoveNode(Node* node) {
        if (!node) return;
        if (node == Head) Head = node->next;
        if (node == Tail) Tail = node->prev;
        if (node->prev) node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
        node->prev = node->next = nullptr;
        node->t = T{};
        m_DoubleLinkNodePool->Recycle(std::unique_ptr<Node>(node));
        --m_Count;
    }

    void MoveToHead(Node* node) {
        if (!node || node == Head) return;
        if (!node->prev && !node->next) return;
        if (node == Tail) Tail = node->prev;
        if (node->prev) node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
        node->prev = nullptr;
        node->next = Head;
        if (Head) Head->prev = node;
        Head = node;
        if (!Tail) Tail = node;
    }

    const ClassObjectPool<Node>& nodePool() const noexcept { return *m_DoubleLinkNodePool; }

private:
    std::unique_ptr<Node> Fresh(T t) {
        auto node = m_DoubleLinkNodePool->Spawn(true);
        node->prev = node->next = nullptr;
        node->t = std::move(t);
        return node;
    }

    std::shared_ptr<ClassObjectPool<Node>> m_DoubleLinkNodePool;  // shared: outlives a reset manager
    int m_Count = 0;
};

template <class T>
class CMapList {
public:
    CMapList() = default;
    ~CMapList() { Clear(); }
    CMapList(const CMapList&) = delete;
    CMapList& operator=(const CMapList&) = delete;

    void InsertToHead(T t) {
        if (auto it = m_FindMap.find(t); it != m_FindMap.end()) {
            m_DLink.MoveToHead(it->second);
            return;
        }
        m_FindMap[t] = m_DLink.AddToHeader(t);
    }
    void Pop() {
        if (m_DLink.Tail) Remove(m_DLink.Tail->t);
    }
    void Remove(const T& t) {
        auto it = m_FindMap.find(t);
        if (it == m_FindMap.end()) return;
        m_DLink.RemoveNode(it->second);
        m_FindMap.erase(it);
    }
    // The least recent element; T{} (null for pointers) when empty.
    T Back() const { return m_DLink.Tail ? m_DLink.Tail->t : T{}; }
    int Size() const noexcept { return static_cast<int>(m_FindMap.size()); }
    bool Find(const T& t) const { return m_FindMap.count(t) > 0; }
    bool Reflesh(const T& t) {
        auto it = m_FindMap.find(t);
        if (it == m_FindMap.end()) return false;
        m_DLink.MoveToHead(it->second);
        return true;
    }
    void Clear() {
        while (m_DLink.Tail) Remove(m_DLink.Tail->t);
    }

    const DoubleLinedList<T>& list() const noexcept { return m_DLink; }

private:
    DoubleLinedList<T> m_DLink;
    std::unordered_map<T, DoubleLinkedListNode<T>*> m_FindMap;
};

}  // namespace stage
