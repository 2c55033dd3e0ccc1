// The state of one explorer tree shared by all its nodes: which paths are
// open, the children loaded on demand, the page each long list shows, and
// what a click, a drag or a drop on a node does.
import { reactive, type InjectionKey } from 'vue'
import { draggedKinds, endDrag, startDrag, takeDrop, type DragKind } from './dragData'
import { acceptsDrop, dropOn, loadChildren, openNode, type DropResult, type TreeDeps } from './treeActions'
import { canExpand, LOCAL_PAGE_SIZE, type TreeNode } from './treeModel'

interface LoadedChildren {
  loading: boolean
  loaded: boolean
  children: TreeNode[]
}

export interface TreeHooks {
  /** A drop that needs the user: a contact merge or a new WhatsApp member. */
  onDropResult(result: DropResult): void
  /** Server-paged lists fetch their pages through the index. */
  fetchIndexPage(directory: string, page: number): Promise<unknown>
  /** Top-level directories were reordered by dragging. */
  onReorder(names: string[]): void
  /** Right-click on a node that has actions. */
  onContextMenu(node: TreeNode, event: MouseEvent): void
  /** A directory action (new folder, upload, new document). */
  onDirectoryAction(node: TreeNode, action: string): void
  appMode: boolean
}

const FILES_CHANGED = 'vask:files-changed'

export function createTreeController(deps: TreeDeps, hooks: TreeHooks) {
  const state = reactive({
    expanded: new Set<string>(),
    lazy: new Map<string, LoadedChildren>(),
    pages: new Map<string, number>(),
    dropTarget: null as string | null,
    topLevelPaths: [] as string[],
  })
  let roots: TreeNode[] = []

  /** The tree's top level as last built; drops reload folders found under it. */
  function setRoots(nodes: TreeNode[]): void {
    roots = nodes
    state.topLevelPaths = nodes.map((n) => n.path)
  }

  let reorderFrom: string | null = null

  function childrenOf(node: TreeNode): TreeNode[] {
    if (node.lazy && !node.childrenLoaded) return state.lazy.get(node.path)?.children ?? []
    return node.children ?? []
  }

  function isLoading(node: TreeNode): boolean {
    return state.lazy.get(node.path)?.loading === true
  }

  function expandable(node: TreeNode): boolean {
    const loaded = state.lazy.get(node.path)
    if (loaded?.loaded && loaded.children.length === 0 && node.entityType !== 'file_folder' && node.entityType !== 'document_folder')
      return false
    return canExpand(node)
  }

  async function ensureLoaded(node: TreeNode): Promise<void> {
    if (!node.lazy || node.childrenLoaded) return
    const known = state.lazy.get(node.path)
    if (known?.loaded || known?.loading) return
    state.lazy.set(node.path, { loading: true, loaded: false, children: [] })
    const children = await loadChildren(node, deps)
    state.lazy.set(node.path, { loading: false, loaded: true, children })
  }

  function expand(node: TreeNode): void {
    if (!expandable(node)) return
    if (hooks.appMode && state.topLevelPaths.includes(node.path)) {
      for (const path of state.topLevelPaths) if (path !== node.path) state.expanded.delete(path)
    }
    state.expanded.add(node.path)
    void ensureLoaded(node)
  }

  function collapse(node: TreeNode): void {
    // the inbox stays open
    if (node.name === 'inbox' && state.topLevelPaths.includes(node.path)) return
    state.expanded.delete(node.path)
  }

  function toggle(node: TreeNode): void {
    if (state.expanded.has(node.path)) collapse(node)
    else expand(node)
  }

  function click(node: TreeNode, single: boolean): void {
    const opened = openNode(node, single, deps)
    if (node.type !== 'directory') return
    if (!single && opened) return
    // a directory that opened a tab on this click opens (never closes) too
    if (opened && !state.expanded.has(node.path)) expand(node)
    else if (!opened) toggle(node)
  }

  function collapseAll(): void {
    for (const path of [...state.expanded]) if (!path.startsWith('/inbox')) state.expanded.delete(path)
  }

  /** Drops cached children of folders with these ids (of one kind when given), reloading those that are open. */
  function reloadFolders(ids: (string | number | null)[], nodes: TreeNode[], kind?: string): void {
    const wanted = new Set(ids.map((id) => String(id)))
    const visit = (list: TreeNode[]) => {
      for (const node of list) {
        if (node.lazy && (!kind || node.entityType === kind) && wanted.has(String(node.entityId ?? node.id))) {
          state.lazy.delete(node.path)
          if (state.expanded.has(node.path)) void ensureLoaded(node)
        }
        visit(childrenOf(node))
      }
    }
    visit(nodes)
  }

  function dragPayloadOf(node: TreeNode): { kind: DragKind; data: Record<string, unknown>; effect: 'copy' | 'move' } | null {
    const id = node.entityId ?? node.id
    const meta = node.metadata ?? {}
    switch (node.entityType) {
      case 'file':
      case 'file_folder':
        return {
          kind: 'file',
          data: {
            id,
            name: node.displayName || node.name,
            type: node.entityType === 'file' ? 'file' : 'file_folder',
            parentId: meta.parentId ?? null,
          },
          effect: 'move',
        }
      case 'document':
      case 'document_folder':
        return {
          kind: 'document',
          data: {
            id,
            name: node.displayName,
            type: node.entityType === 'document' ? 'document' : 'document_folder',
            parentId: meta.parentId ?? null,
          },
          effect: 'move',
        }
      case 'team_member':
        return {
          kind: 'teamMember',
          data: { id, name: node.displayName, display_name: node.displayName, email: meta.email ?? null, avatar: meta.avatar ?? null },
          effect: 'copy',
        }
      case 'contact_expandable':
        return { kind: 'contact', data: { id, name: node.displayName, company: node.displayName, type: 'contact' }, effect: 'move' }
      case 'group_account':
        return { kind: 'groupAccount', data: { id, name: node.displayName, description: meta.description ?? '' }, effect: 'copy' }
      case 'calendars_item':
        return { kind: 'calendar', data: { id, name: node.displayName }, effect: 'copy' }
      case 'flights_item':
        return { kind: 'flight', data: { id, display_name: node.displayName, entity_type: 'flight' }, effect: 'copy' }
      default:
        return null
    }
  }

  function dragStart(node: TreeNode, event: DragEvent): void {
    if (state.topLevelPaths.includes(node.path)) reorderFrom = node.path
    const payload = dragPayloadOf(node)
    if (payload) startDrag(event, payload.kind, payload.data, payload.effect)
    else if (reorderFrom && event.dataTransfer) event.dataTransfer.effectAllowed = 'move'
    setGhost(event, node.displayName)
  }

  function setGhost(event: DragEvent, name: string): void {
    if (!event.dataTransfer || typeof document === 'undefined') return
    const ghost = document.createElement('div')
    ghost.textContent = name
    ghost.className = 'explorer-drag-ghost'
    document.body.appendChild(ghost)
    event.dataTransfer.setDragImage(ghost, 8, 8)
    setTimeout(() => ghost.remove(), 0)
  }

  function dragEnd(event: DragEvent): void {
    reorderFrom = null
    state.dropTarget = null
    endDrag(event)
  }

  function accepts(node: TreeNode | null, event: DragEvent): boolean {
    if (node && reorderFrom && state.topLevelPaths.includes(node.path) && reorderFrom !== node.path) return true
    return draggedKinds(event).some((kind) => acceptsDrop(node, kind))
  }

  function dragOver(node: TreeNode | null, event: DragEvent): void {
    if (!accepts(node, event)) return
    event.preventDefault()
    event.stopPropagation()
    state.dropTarget = node ? node.path : '/'
  }

  function dragLeave(node: TreeNode | null, event: DragEvent): void {
    const into = event.relatedTarget as Node | null
    if (into && (event.currentTarget as Node | null)?.contains(into)) return
    if (state.dropTarget === (node ? node.path : '/')) state.dropTarget = null
  }

  async function drop(node: TreeNode | null, event: DragEvent): Promise<void> {
    event.preventDefault()
    event.stopPropagation()
    state.dropTarget = null
    if (node && reorderFrom && state.topLevelPaths.includes(node.path)) {
      const order = [...state.topLevelPaths]
      const from = order.indexOf(reorderFrom)
      order.splice(from, 1)
      order.splice(order.indexOf(node.path), 0, reorderFrom)
      reorderFrom = null
      hooks.onReorder(order)
      return
    }
    const payload = takeDrop(event)
    if (!payload) {
      console.warn('Explorer: refused a drop that did not start in this page')
      return
    }
    const result = await dropOn(node, payload, deps)
    if (result.kind === 'changed') {
      reloadFolders(result.reload, roots)
      if (result.filesChanged) {
        for (const folderId of result.reload) window.dispatchEvent(new CustomEvent(FILES_CHANGED, { detail: { folderId } }))
      }
    }
    hooks.onDropResult(result)
  }

  function pageOf(node: TreeNode): number {
    return state.pages.get(node.path) ?? 1
  }

  /** The children shown for the node's current page. */
  function visibleChildren(node: TreeNode): TreeNode[] {
    const all = childrenOf(node)
    if (node.serverPaged || all.length <= LOCAL_PAGE_SIZE) return all
    const page = pageOf(node)
    return all.slice((page - 1) * LOCAL_PAGE_SIZE, page * LOCAL_PAGE_SIZE)
  }

  function pageCount(node: TreeNode): number {
    if (node.serverPaged) return Math.max(1, node.lastPage ?? 1)
    return Math.max(1, Math.ceil(childrenOf(node).length / LOCAL_PAGE_SIZE))
  }

  async function goToPage(node: TreeNode, page: number, lastPage: number): Promise<void> {
    const target = Math.min(Math.max(1, page), lastPage)
    state.pages.set(node.path, target)
    if (node.serverPaged && node.directory) {
      state.lazy.set(node.path, { loading: true, loaded: true, children: [] })
      await hooks.fetchIndexPage(node.directory, target)
      state.lazy.delete(node.path)
    }
  }

  /** The list tab of a long directory. */
  function showAll(node: TreeNode): void {
    openNode({ ...node, _clickAction: undefined }, false, deps)
  }

  return {
    state,
    setRoots,
    showAll,
    childrenOf,
    visibleChildren,
    isLoading,
    expandable,
    expand,
    toggle,
    click,
    collapseAll,
    reloadFolders,
    dragStart,
    dragEnd,
    dragOver,
    dragLeave,
    drop,
    canDrag: (node: TreeNode) => dragPayloadOf(node) !== null || state.topLevelPaths.includes(node.path),
    pageOf,
    pageCount,
    goToPage,
    hooks,
  }
}

export type TreeController = ReturnType<typeof createTreeController>

export const TREE_CONTROLLER: InjectionKey<TreeController> = Symbol('explorer tree')
