// Shapes of the workspace index as POST /init and the live events carry it.

/** One record in a directory's index. */
export interface DisplayEntry {
  id: string | number
  display_name?: string
  name?: string
  sort_key?: string
  is_active?: boolean
  type?: string
  parent_id?: string | number | null
  status?: string
  is_template?: boolean
  files?: TaskFile[]
  files_count?: number
  [field: string]: unknown
}

export interface TaskFile {
  id: string | number
  name?: string
  [field: string]: unknown
}

export interface TaskTemplate {
  id: string | number
  name: string
  slug: string
  updated_at?: string | null
}

export interface ExplorerIndex {
  items: DisplayEntry[]
  count: number
  paginated?: boolean
  per_page?: number
  loaded?: number
  currentPage?: number
  lastPage?: number
  indexed_at?: string
  // the tasks index only
  templates?: TaskTemplate[]
  archivedItems?: DisplayEntry[]
  archived_items?: DisplayEntry[]
  draft_items?: DisplayEntry[]
  running_items?: DisplayEntry[]
  completed_items?: DisplayEntry[]
  cancelled_items?: DisplayEntry[]
  completed_count?: number
  [field: string]: unknown
}

export interface NativeMenuItem {
  id?: string
  tab_type?: string
  tab_resource_id?: string
  label_key?: string
  icon?: string
  promote_to_sibling?: boolean
  [field: string]: unknown
}

export interface NativeMenu {
  tab_type?: string
  label_key?: string
  sub_items?: string | NativeMenuItem[]
}

export interface SubExtensionEntry {
  extension_id: string
  index_key?: string
  label_key?: string
  fallback?: string
  icon?: string
  logo_url?: string | null
  native_tab_type?: string
  item_tab_type?: string
  native_sub_items?: { id: string; icon?: string; label_key?: string; fallback?: string; tab_type?: string; tab_resource_id?: string }[]
  parent_label_key?: string
  parent_fallback?: string
  parent_icon?: string
  parent_icon_color?: string
  parent_rail_logo_url?: string | null
  parent_logo_url?: string | null
  [field: string]: unknown
}

/** A top-level directory of the workspace. */
export interface DirectoryEntry {
  name: string
  path?: string
  icon?: string | null
  item_icon?: string | null
  color?: string | null
  count?: number | null
  label_key?: string | null
  display_name?: string | null
  logo_url?: string | null
  extension_id?: string | null
  indexed?: boolean
  mentions?: boolean
  at_commands?: unknown[]
  explorer_actions?: string[]
  explorer_item_actions?: string[]
  display_order?: number | null
  native_menu?: NativeMenu | null
  sub_extensions?: SubExtensionEntry[]
  priority_sub_extension?: string | null
  priorityId?: string | null
  children?: { name: string; count?: number | null; [field: string]: unknown }[]
  tab_type?: string
  tab_resource_id?: string
  tab_data?: Record<string, unknown>
  component_key?: string
  [field: string]: unknown
}

/** What the explorer shows for the current path: directories at the top, entries inside. */
export interface ExplorerItem {
  name: string
  type: 'directory' | 'file'
  path?: string
  id?: string | number
  extension?: string
  [field: string]: unknown
}
