// The panel component of each tab type, loaded when first shown. An area adds
// its panels here as it lands; a type with a registry row but no panel yet
// shows the host's placeholder (behind its permission gate all the same).
// `extension` is also the view for module tabs of types without a row.
import type { Component } from 'vue'

export type PanelLoader = () => Promise<Component | { default: Component }>

export const TAB_PANELS: Record<string, PanelLoader> = {
  notice: () => import('./NoticePanel.vue'),
  help: () => import('../help/HelpView.vue'),
  welcome: () => import('../help/WelcomeTab.vue'),
  native_notifications: () => import('../notifications/NativeNotifications.vue'),
  dashboard_customize: () => import('../dashboard/DashboardCustomizeView.vue'),
  native_todo_list: () => import('../../modules/todo_list/views/NativeTodoList.vue'),
  todo_list_item: () => import('../../modules/todo_list/views/TodoListItemView.vue'),
  calendar: () => import('../../modules/calendar/views/CalendarView.vue'),
  native_events: () => import('../../modules/events/views/NativeEvents.vue'),
  event_settings: () => import('../../modules/events/views/EventSettingsView.vue'),
  calendar_index: () => import('../../modules/calendar/views/CalendarIndexView.vue'),
  calendar_event: () => import('../../modules/calendar/views/CalendarEventPanel.vue'),
  native_zoom: () => import('../../modules/calendar/views/NativeVideoMeeting.vue'),
  native_teams: () => import('../../modules/calendar/views/NativeVideoMeeting.vue'),
  native_google_meet: () => import('../../modules/calendar/views/NativeVideoMeeting.vue'),
  file_dropper: () => import('../../modules/files/views/FileManagerView.vue'),
  file: () => import('../../modules/files/views/FileView.vue'),
  document: () => import('../../modules/documents/views/DocumentView.vue'),
  document_index: () => import('../../modules/documents/views/DocumentIndexView.vue'),
  template: () => import('../../modules/documents/views/TemplateView.vue'),
  merge_conflict: () => import('../../modules/agent/views/ConflictView.vue'),
  agents: () => import('../../modules/agent/views/AgentsListView.vue'),
  scheduled_tasks: () => import('@modules/agent/views/ScheduledTasksView.vue'),
  settings: () => import('@modules/settings/views/SettingsView.vue'),
  native_mcp_gateway: () => import('@modules/mcp_gateway/views/NativeMcpGateway.vue'),
  mcp_server_item: () => import('@modules/mcp_gateway/views/McpServerView.vue'),
  browser_session: () => import('@modules/browser_tab/views/BrowserSessionView.vue'),
  native_browser_tab: () => import('@modules/browser_tab/views/BrowserTabIndex.vue'),
  native_signatures: () => import('@modules/signatures/views/NativeSignatures.vue'),
  signature_envelope: () => import('@modules/signatures/views/SignatureEnvelopeView.vue'),
  signature_signing: () => import('@modules/signatures/views/SigningExperience.vue'),
  extension: () => import('@modules/extensions/views/ExtensionView.vue'),
  extensions_library: () => import('@modules/extensions/views/ExtensionsLibraryView.vue'),
  native_listeners: () => import('@modules/flows/views/ListenerListView.vue'),
  listener: () => import('@modules/flows/views/ListenerView.vue'),
  listener_run: () => import('@modules/flows/views/ListenerRunView.vue'),
  contact: () => import('@modules/contacts/views/ContactView.vue'),
  department: () => import('@modules/contacts/views/DepartmentView.vue'),
  group_account: () => import('@modules/contacts/views/GroupAccountView.vue'),
  native_contacts: () => import('@modules/contacts/views/NativeContacts.vue'),
  native_departments: () => import('@modules/contacts/views/NativeDepartments.vue'),
  native_group_accounts: () => import('@modules/contacts/views/NativeGroupAccounts.vue'),
  welcome_email: () => import('@modules/contacts/views/WelcomeEmailView.vue'),
  user: () => import('@modules/contacts/views/UserView.vue'),
  inbox: () => import('@modules/inbox/views/InboxListView.vue'),
  email: () => import('@modules/inbox/views/EmailView.vue'),
  compose: () => import('@modules/inbox/views/ComposeView.vue'),
  inbox_settings: () => import('@modules/inbox/views/InboxSettingsView.vue'),
  inbox_permissions: () => import('@modules/inbox/views/InboxPermissionsView.vue'),
}

/** What the work area shows with no tab active; the dashboard's area fills it in. */
export const HOST_VIEWS: { dashboard: PanelLoader | null } = {
  dashboard: () => import('../dashboard/DashboardView.vue'),
}
