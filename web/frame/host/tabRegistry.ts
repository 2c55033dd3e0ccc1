// Every tab type the work area has a panel for: the permission key that
// guards it (null: the panel checks for itself), the text that names it on
// the access-denied panel, the panel's component name, and the properties the
// panel takes from the tab. The panels themselves are registered by their
// areas (see tabPanels.ts).
import type { Tab } from '../stores/tabs'
import { COMPONENT_NAMES } from './componentNames'

export interface HostContext {
  closeActiveTab: () => void
}

export type PanelProps = (tab: Tab, host: HostContext) => Record<string, unknown>

export interface TabRow {
  type: string
  key: string | null
  /** Text key of the panel's title; `name` stands in until it is translated. */
  label: string
  name: string
  panel: string
  props: PanelProps
}

const dataOf = (tab: Tab) => tab.data ?? {}
const text = (value: unknown) => (value === undefined || value === null ? '' : String(value))

const none: PanelProps = () => ({})
const tabOnly: PanelProps = (tab) => ({ tab })
const dataOnly: PanelProps = (tab) => ({ tabData: dataOf(tab) })
const record =
  (idProp: string): PanelProps =>
  (tab) => ({ [idProp]: tab.resource_id, tabData: dataOf(tab) })
const bare =
  (idProp: string): PanelProps =>
  (tab) => ({ [idProp]: tab.resource_id })
// the team view renames its own tab, so it is told the tab's id
const teamView: PanelProps = (tab) => ({ teamId: tab.resource_id, tabData: dataOf(tab), tabId: tab.id })
const tabRecord =
  (idProp: string): PanelProps =>
  (tab) => ({ tab, [idProp]: tab.resource_id })

type RowSpec = [type: string, key: string | null, panel: string, props: PanelProps]

const ROWS: RowSpec[] = [
  ['agents', 'component.agents', 'AgentsListView', none],
  ['contact', 'component.contact', 'ContactView', record('contactId')],
  ['native_contacts', 'component.contact', 'NativeContacts', tabOnly],
  ['native_departments', 'component.contact', 'NativeDepartments', none],
  ['native_group_accounts', 'component.contact', 'NativeGroupAccounts', none],
  ['department', 'component.contact', 'DepartmentView', record('departmentId')],
  ['native_deals', 'component.deal', 'NativeDeals', tabOnly],
  ['native_call_center', 'component.deal', 'CallCenterView', none],
  ['native_reachout', 'component.deal', 'ReachoutView', none],
  ['deal_settings', 'component.deal', 'DealSettingsView', none],
  ['deal', 'component.deal.view', 'DealView', record('dealId')],
  ['native_hr', 'component.hr', 'NativeHumanResources', tabOnly],
  ['native_hiring_candidates', 'component.hr', 'NativeHiringCandidates', tabOnly],
  ['hiring_settings', 'component.hr', 'HiringSettings', none],
  ['hr_employee', 'component.hr', 'HrEmployeeView', record('employeeId')],
  ['hiring_candidate', 'component.hr.view', 'HiringCandidateView', record('candidateId')],
  ['native_events', 'component.event', 'NativeEvents', tabOnly],
  ['event_settings', 'component.event', 'EventSettingsView', none],
  ['native_vendrift', 'component.vendrift', 'NativeVendrift', tabOnly],
  ['native_vendrift_offers', 'component.vendrift', 'NativeVendrift', (tab) => ({ tab, initialSection: 'offers' })],
  ['event', 'component.event.view', 'EventView', record('eventId')],
  ['native_signatures', 'component.signatures', 'NativeSignatures', tabOnly],
  ['signature_envelope', 'component.signatures', 'SignatureEnvelopeView', record('envelopeId')],
  ['signature_signing', 'component.signatures', 'SigningExperience', (tab) => ({ token: tab.resource_id })],
  ['native_notifications', 'component.notifications', 'NativeNotifications', tabOnly],
  ['native_todo_list', 'component.todo_list', 'NativeTodoList', none],
  ['todo_list_item', 'component.todo_list', 'TodoListItemView', record('listId')],
  ['native_kyc', 'component.kyc', 'NativeKyc', tabOnly],
  ['native_mcp_gateway', 'component.mcp_gateway', 'NativeMcpGateway', tabOnly],
  ['mcp_server_item', 'component.mcp_gateway', 'McpServerView', tabOnly],
  ['native_extension_builder', 'component.extension_builder', 'ExtensionBuilderIndex', tabOnly],
  ['native_extension_studio', 'component.extension_builder', 'ExtensionStudioIndex', none],
  ['native_slack', 'component.slack', 'NativeSlack', tabOnly],
  ['slack_channel', 'component.slack', 'SlackChannel', tabOnly],
  ['slack_user', 'component.slack', 'SlackUser', tabOnly],
  ['native_zoom', 'component.zoom', 'NativeVideoMeeting', tabOnly],
  ['native_teams', 'component.teams', 'NativeVideoMeeting', tabOnly],
  ['native_google_meet', 'component.google_meet', 'NativeVideoMeeting', tabOnly],
  ['native_accounting', 'component.accounting.index', 'Accounting', dataOnly],
  ['native_xero', 'component.xero', 'XeroExtensionTab', none],
  ['native_shipping_shippo', 'component.shipping_shippo', 'ShippingShippoExtensionTab', none],
  ['native_quickbooks', 'component.quickbooks', 'QuickBooksExtensionTab', none],
  ['native_sage', 'component.sage', 'SageExtensionTab', none],
  ['native_reports', 'component.reports', 'NativeReports', none],
  ['accounting_index', 'component.accounting.overview', 'AccountingIndexView', none],
  ['invoice', 'component.accounting.invoices', 'InvoiceView', record('invoiceId')],
  ['quote', 'component.accounting.quotes', 'QuoteView', record('quoteId')],
  ['accounting_settings', 'component.accounting.settings', 'AccountingSettingsView', none],
  ['accounting_financials', 'component.accounting.financials', 'FinancialsView', dataOnly],
  ['task', 'component.task', 'TaskView', bare('taskId')],
  [
    'task_file',
    'component.task',
    'TaskFileView',
    (tab) => ({ fileId: tab.resource_id, path: tab.data?.path, taskId: text(tab.data?.taskId) }),
  ],
  ['task_templates_list', 'component.task', 'TasksListView', () => ({ showTemplates: true })],
  ['tasks', 'component.task', 'TasksListView', none],
  ['scheduled_tasks', 'component.task', 'ScheduledTasksView', none],
  [
    'native_personal_assistant',
    'component.personal_assistant',
    'PersonalAssistantView',
    (tab) => ({ goalId: tab.data?.goalId, nonce: tab.data?._nonce ?? null }),
  ],
  [
    'settings',
    'component.settings',
    'SettingsView',
    (tab) => ({ initialSection: tab.data?.initialSection ?? null, initialSectionAt: tab.data?.initialSectionAt ?? null }),
  ],
  ['template', 'component.template', 'TemplateView', (tab) => ({ templateType: tab.resource_id })],
  ['welcome_email', 'component.contact.settings', 'WelcomeEmailView', (tab) => ({ contactType: tab.resource_id })],
  ['extension', 'component.integrations', 'ExtensionView', (tab) => ({ extensionId: tab.resource_id, tabData: dataOf(tab) })],
  ['extensions_library', 'component.integrations', 'ExtensionsLibraryView', tabOnly],
  ['document', 'component.document', 'DocumentView', record('documentId')],
  ['document_index', 'component.document', 'DocumentIndexView', record('folderId')],
  ['file_dropper', 'component.file', 'FileManagerView', record('folderId')],
  ['file', 'component.file', 'FileView', bare('fileId')],
  ['support_tickets', 'component.support', 'SupportTicketsView', none],
  ['support_ticket', 'component.support', 'SupportTicketView', record('ticketId')],
  ['native_client_portals', 'component.client_portal', 'NativeClientPortals', none],
  ['client_portal', 'component.client_portal', 'ClientPortalAdminView', record('portalId')],
  ['native_operations', 'component.operations', 'NativeOperations', tabOnly],
  ['native_agent_teams', 'component.agent_team', 'AgentTeamsIndex', none],
  ['agent_team', 'component.agent_team', 'AgentTeamView', teamView],
  ['agent_team_wizard', 'component.agent_team', 'AgentTeamView', teamView],
  ['native_blog', 'component.blog', 'NativeBlog', tabOnly],
  ['blog_post', 'component.blog.posts', 'BlogPostView', record('postId')],
  ['blog_settings', 'component.blog.settings', 'BlogSettingsView', none],
  ['native_marketing', 'component.marketing', 'NativeMarketing', tabOnly],
  ['marketing_campaign', 'component.marketing.campaigns', 'MarketingCampaignView', tabOnly],
  ['marketing_settings', 'component.marketing.settings', 'MarketingSettingsView', none],
  ['marketing_landing_page', 'component.marketing.content', 'MarketingLandingPageView', tabOnly],
  ['native_website', 'component.website', 'NativeWebsite', tabOnly],
  ['website_site', 'component.website.editor', 'WebsiteSiteTab', record('siteId')],
  ['native_flights', 'component.flight', 'NativeFlights', none],
  ['native_flights_and_stays', 'component.flight', 'NativeFlightsAndStays', none],
  ['flight', 'component.flight.view', 'FlightView', record('flightId')],
  ['flight_offer', 'component.flight.view', 'FlightOfferView', record('flightId')],
  ['flight_search', 'component.flight.search', 'FlightSearchView', none],
  ['flight_offer_search', 'component.flight.search', 'FlightOfferSearchView', none],
  ['native_stays', 'component.stay', 'NativeStays', none],
  ['stay', 'component.stay.view', 'StayView', record('stayId')],
  ['stay_search', 'component.stay.search', 'StaySearchView', none],
  ['native_hotels', 'component.hotel', 'NativeHotels', none],
  ['hotel', 'component.hotel.view', 'HotelView', record('hotelId')],
  ['hotel_search', 'component.hotel.search', 'HotelSearchView', none],
  ['native_destinations', 'component.destination', 'NativeDestinations', none],
  ['destination', 'component.destination.view', 'DestinationView', record('destinationId')],
  ['destination_search', 'component.destination.search', 'DestinationSearchView', none],
  ['native_transfers', 'component.transfer', 'NativeTransfers', none],
  ['transfer', 'component.transfer.view', 'TransferView', record('transferId')],
  ['transfer_search', 'component.transfer.search', 'TransferSearchView', none],
  ['native_trips', 'component.trip', 'NativeTrips', none],
  ['trip', 'component.trip.view', 'TripView', record('tripId')],
  ['trip_search', 'component.trip.search', 'TripSearchView', none],
  ['native_expedia_properties', 'component.expedia_properties', 'NativeExpediaProperties', none],
  ['expedia_property', 'component.expedia_properties.view', 'ExpediaPropertyView', record('propertyId')],
  ['expedia_property_search', 'component.expedia_properties.search', 'ExpediaPropertySearchView', none],
  ['native_expedia_activities', 'component.expedia_activities', 'NativeExpediaActivities', none],
  ['expedia_activity', 'component.expedia_activities.view', 'ExpediaActivityView', record('activityId')],
  ['expedia_activity_search', 'component.expedia_activities.search', 'ExpediaActivitySearchView', none],
  ['native_expedia_cars', 'component.expedia_cars.index', 'NativeExpediaCars', none],
  ['expedia_car', 'component.expedia_cars.show', 'ExpediaCarView', record('carId')],
  ['expedia_car_search', 'component.expedia_cars.search', 'ExpediaCarSearchView', none],
  ['native_expedia_flights', 'component.expedia_flights.index', 'NativeExpediaFlights', none],
  ['expedia_flight', 'component.expedia_flights.show', 'ExpediaFlightView', record('flightId')],
  ['expedia_flight_search', 'component.expedia_flights.search', 'ExpediaFlightSearchView', none],
  ['native_ecommerce_labels', 'component.ecommerce_labels', 'NativeEcommerceLabels', none],
  ['ecommerce_connected_stores', 'component.ecommerce_labels', 'ConnectedStoresList', none],
  ['ecommerce_store_detail', 'component.ecommerce_labels', 'StoreDetailView', record('storeId')],
  ['ecommerce_connect_store', 'component.ecommerce_labels', 'ConnectStoreWizard', dataOnly],
  ['ecommerce_register_supplier', 'component.ecommerce_labels', 'NativeEcommerceLabels', () => ({ initialSection: 'suppliers' })],
  ['ecommerce_supplier_payouts', 'component.ecommerce_labels', 'NativeEcommerceLabels', () => ({ initialSection: 'payouts' })],
  ['ecommerce_label', 'component.ecommerce_labels.view', 'EcommerceLabelView', record('labelId')],
  ['ecommerce_label_search', 'component.ecommerce_labels.search', 'EcommerceLabelSearch', dataOnly],
  ['native_task_manager', 'component.task_manager', 'NativeTaskManager', tabOnly],
  ['task_manager_item', 'component.task_manager', 'NativeTaskManager', tabOnly],
  ['native_customer_service', 'component.customer_service', 'CustomerServiceView', none],
  ['customer_service_ticket', 'component.customer_service', 'CustomerServiceView', (tab) => ({ ticketId: tab.resource_id })],
  ['native_wrenvo_jobs', 'component.wrenvo_jobs', 'NativeWrenvoJobs', tabOnly],
  ['wrenvo_job_item', 'component.wrenvo_jobs', 'WrenvoJobDetail', tabRecord('jobId')],
  ['native_wrenvo_tasks', 'component.wrenvo_jobs', 'NativeWrenvoTasks', tabOnly],
  ['native_wrenvo_vehicles', 'component.wrenvo_jobs', 'NativeWrenvoVehicles', tabOnly],
  ['native_trades_jobs', 'component.trades', 'NativeTradesJobs', tabOnly],
  ['native_trades_products', 'component.trades', 'NativeTradesProducts', tabOnly],
  ['trades_job_item', 'component.trades', 'TradesJobDetail', tabRecord('jobId')],
  ['native_trades_job_requests', 'component.trades', 'NativeTradesJobRequests', tabOnly],
  ['trades_job_request_item', 'component.trades', 'TradesJobRequestDetail', tabRecord('jobRequestId')],
  ['native_trades_tasks', 'component.trades', 'NativeTradesTasks', tabOnly],
  ['native_trades_schedule', 'component.trades', 'NativeTradesSchedule', tabOnly],
  ['native_trades_parts', 'component.trades', 'NativeTradesParts', tabOnly],
  ['native_trades_services', 'component.trades', 'NativeTradesServices', tabOnly],
  ['native_trades_counter', 'component.trades', 'NativeTradesCounter', tabOnly],
  ['native_trades_equipment', 'component.trades', 'NativeTradesEquipment', tabOnly],
  ['native_trades_properties', 'component.trades', 'NativeTradesProperties', tabOnly],
  ['native_trades_supplier_orders', 'component.trades', 'NativeTradesSupplierOrders', tabOnly],
  ['native_haulmesh_shipments', 'component.haulmesh_shipments', 'NativeHaulmeshShipments', tabOnly],
  ['haulmesh_shipment_item', 'component.haulmesh_shipments', 'HaulmeshShipmentDetail', tabRecord('shipmentId')],
  ['native_haulmesh_tasks', 'component.haulmesh_shipments', 'NativeHaulmeshTasks', tabOnly],
  ['native_haulmesh', 'component.haulmesh_setup', 'NativeHaulmeshSetup', tabOnly],
  ['native_haulmesh_shipment_requests', 'component.haulmesh_shipment_requests', 'NativeHaulmeshShipmentRequests', tabOnly],
  [
    'haulmesh_consolidation_item',
    'component.haulmesh_consolidations',
    'HaulmeshConsolidationDetail',
    (tab, host) => ({ consolidationId: tab.resource_id, onBack: host.closeActiveTab }),
  ],
  ['native_haulmesh_consolidations', 'component.haulmesh_consolidations', 'NativeHaulmeshConsolidations', tabOnly],
  ['native_haulmesh_schedule', 'component.haulmesh_schedule', 'NativeHaulmeshSchedule', tabOnly],
  ['native_haulmesh_warehouse', 'component.haulmesh_warehouse', 'NativeHaulmeshWarehouse', tabOnly],
  ['native_haulmesh_parcel_hub', 'component.haulmesh_parcel_hub', 'NativeHaulmeshParcelHub', tabOnly],
  ['native_haulmesh_rates', 'component.haulmesh_rates', 'NativeHaulmeshRates', tabOnly],
  ['native_wrenvo_job_requests', 'component.wrenvo_job_requests', 'NativeWrenvoJobRequests', tabOnly],
  ['native_wrenvo_repair_requests', 'component.wrenvo_job_requests', 'NativeWrenvoRepairRequests', tabOnly],
  ['wrenvo_job_request_item', 'component.wrenvo_job_requests', 'WrenvoJobRequestDetail', tabRecord('jobRequestId')],
  ['native_wrenvo_schedule', 'component.wrenvo_schedule', 'NativeWrenvoSchedule', tabOnly],
  ['native_wrenvo_tyre_stock', 'component.wrenvo_stock', 'NativeWrenvoTyreStock', tabOnly],
  ['native_wrenvo_stock_orders', 'component.wrenvo_stock', 'NativeWrenvoStockOrders', tabOnly],
  ['native_wrenvo_parts', 'component.wrenvo_parts', 'NativeWrenvoParts', tabOnly],
  ['native_wrenvo_auto_services', 'component.wrenvo_services', 'NativeWrenvoAutoServices', tabOnly],
  ['native_wrenvo_tyre_shop', 'component.wrenvo_tyre_shop', 'NativeWrenvoTyreShop', tabOnly],
  ['native_kaffora_inventory', 'component.kaffora.inventory', 'NativeKafforaInventory', tabOnly],
  ['native_kaffora_retail_stock', 'component.kaffora.retail_stock', 'NativeKafforaRetailStock', tabOnly],
  ['native_kaffora_green_beans', 'component.kaffora.green_beans', 'NativeKafforaGreenBeans', tabOnly],
  ['kaffora_bean_item', 'component.kaffora.green_beans', 'KafforaBeanItem', tabOnly],
  ['native_kaffora_recipes', 'component.kaffora.recipes', 'NativeKafforaRecipes', tabOnly],
  ['native_kaffora_roast_planner', 'component.kaffora.roast_planner', 'NativeKafforaRoastPlanner', tabOnly],
  ['native_kaffora_live_roast', 'component.kaffora.live_roast', 'NativeKafforaLiveRoast', tabOnly],
  ['native_kaffora_roast_schedule', 'component.kaffora.roast_schedule', 'NativeKafforaRoastSchedule', tabOnly],
  ['native_kaffora_roasts', 'component.kaffora.roasts', 'NativeKafforaRoasts', tabOnly],
  ['native_trades_hire_agreements', 'component.trades_leasing.hire_agreements', 'NativeTradesHireAgreements', tabOnly],
  ['native_trades_hire_fleet_items', 'component.trades_leasing.hire_fleet_items', 'NativeTradesHireFleetItems', tabOnly],
  ['native_kaffora_leases', 'component.kaffora_leasing.leases', 'NativeKafforaLeases', tabOnly],
  ['native_kaffora_equipment_units', 'component.kaffora_leasing.equipment_units', 'NativeKafforaEquipmentUnits', tabOnly],
  ['native_kaffora_coffee_profiles', 'component.kaffora.coffee_profiles', 'NativeKafforaCoffeeProfiles', tabOnly],
  ['native_kaffora_cuppings', 'component.kaffora.cuppings', 'NativeKafforaCuppings', tabOnly],
  ['native_kaffora_orders', 'component.kaffora.orders', 'NativeKafforaOrders', tabOnly],
  ['kaffora_order_item', 'component.kaffora.orders', 'KafforaOrderItem', tabOnly],
  ['native_kaffora_coffee', 'component.kaffora.coffee', 'NativeKafforaCoffee', tabOnly],
  ['kaffora_coffee_item', 'component.kaffora.coffee', 'KafforaCoffeeItem', tabOnly],
  ['native_kaffora_equipment', 'component.kaffora.equipment', 'NativeKafforaEquipment', tabOnly],
  ['kaffora_equipment_item', 'component.kaffora.equipment', 'KafforaEquipmentItem', tabOnly],
  ['native_kaffora_packaging', 'component.kaffora.packaging', 'NativeKafforaPackaging', tabOnly],
  ['native_kaffora_buy_green', 'component.kaffora.buy_green', 'NativeKafforaBuyGreen', tabOnly],
  ['native_kaffora_contract_roasting', 'component.kaffora.contract_roasting', 'NativeKafforaContractRoasting', tabOnly],
  ['native_kaffora_customer_samples', 'component.kaffora.customer_samples', 'NativeKafforaCustomerSamples', tabOnly],
  ['native_kaffora_markets', 'component.kaffora.markets', 'NativeKafforaMarkets', tabOnly],
  ['native_kaffora_subscriptions', 'component.kaffora.subscriptions', 'NativeKafforaSubscriptions', tabOnly],
  ['native_warehouse', 'component.warehouse', 'NativeWarehouse', tabOnly],
  ['native_forms_templates', 'component.forms_templates', 'NativeFormsTemplates', tabOnly],
  ['forms_template_item', 'component.forms_templates', 'FormDesigner', tabOnly],
  ['native_forms_submissions', 'component.forms_submissions', 'NativeFormsSubmissions', tabOnly],
  ['forms_submission_item', 'component.forms_submissions', 'FormSubmissionDetail', tabOnly],
  ['native_travel_planner', 'component.travel_planner', 'NativeTravelPlanner', tabOnly],
  ['travel_request', 'component.travel_planner.view', 'NativeTravelPlanner', (tab) => ({ tab, requestId: tab.resource_id })],
  ['native_travel_profiles', 'component.travel_profiles', 'NativeTravelProfiles', tabOnly],
  ['travel_profile', 'component.travel_profiles', 'NativeTravelProfiles', (tab) => ({ tab, profileId: tab.resource_id })],
  ['native_travel_tracker', 'component.travel_tracker', 'NativeTravelTracker', tabOnly],
  ['native_travel_transfers', 'component.travel_transfers', 'NativeTravelTransfers', tabOnly],
  ['native_travel_receipts', 'component.travel_receipts', 'NativeTravelReceipts', tabOnly],
  ['native_travel_approvals', 'component.travel_approvals', 'NativeTravelApprovals', tabOnly],
  ['native_travel_dashboard', 'component.travel_dashboard', 'NativeTravelDashboard', tabOnly],
  ['native_travel_overview_detail', 'component.travel_dashboard', 'NativeTravelOverviewDetail', tabOnly],
  ['native_listeners', 'component.listeners', 'ListenerListView', none],
  ['listener', 'component.listeners', 'ListenerView', (tab) => ({ resourceId: tab.resource_id, tabData: dataOf(tab) })],
  ['listener_run', 'component.listeners', 'ListenerRunView', (tab) => ({ resourceId: tab.resource_id, tabData: dataOf(tab) })],
  ['native_voice_agents', 'component.dialer', 'VoiceAgentIndex', none],
  ['voice_agent_builder', 'component.dialer', 'VoiceAgentBuilder', record('agentId')],
  ['native_dialer', 'component.dialer', 'DialerIndex', (tab) => ({ initialView: tab.data?.initialView ?? '' })],
  ['dialer_call', 'component.dialer', 'DialerCallView', record('callId')],
  ['dialer_settings', 'component.dialer', 'DialerSettings', dataOnly],
  ['native_browser_tab', 'component.browser_tab', 'BrowserTabIndex', dataOnly],
  ['browser_session', 'component.browser_tab', 'BrowserSessionView', (tab) => ({ sessionId: tab.resource_id, tabData: dataOf(tab) })],
  ['native_team', null, 'NativeTeam', none],
  ['native_users', null, 'NativeUsers', none],
  ['calendar_index', null, 'CalendarIndexView', none],
  ['user', null, 'UserView', record('userId')],
  ['group_account', null, 'GroupAccountView', record('groupAccountId')],
  ['merge_conflict', null, 'ConflictView', bare('conflictId')],
  ['help', null, 'HelpView', none],
  ['inbox_settings', null, 'InboxSettingsView', none],
  ['inbox_permissions', null, 'InboxPermissionsView', record('inboxId')],
  ['inbox', null, 'InboxListView', (tab) => ({ inboxId: tab.resource_id, provider: tab.data?.provider, email: tab.data?.email })],
  ['compose', null, 'ComposeView', (tab) => ({ inboxId: tab.data?.integration_id ?? tab.data?.inboxId, draftId: tab.resource_id })],
  ['email', null, 'EmailView', (tab) => ({ inboxId: tab.data?.inboxId, messageId: tab.resource_id })],
  ['dashboard_customize', null, 'DashboardCustomizeView', none],
  ['calendar', null, 'CalendarView', (tab) => ({ tabData: dataOf(tab), resourceId: tab.resource_id })],
  ['native_wrenvo', null, 'NativeWrenvoSettings', tabOnly],
  ['native_trades', null, 'NativeTradesSettings', tabOnly],
  ['native_kaffora', null, 'NativeKafforaSetup', tabOnly],
  ['welcome', null, 'WelcomeTab', tabOnly],
]

/** The title text key of a type's panel. */
export const labelKeyOf = (type: string) => `permissions.components.${type}`

export const TAB_ROWS: ReadonlyMap<string, TabRow> = new Map(
  ROWS.map(([type, key, panel, props]) => [
    type,
    { type, key, label: labelKeyOf(type), name: COMPONENT_NAMES[type] ?? type, panel, props },
  ]),
)

/** Types the compact layout has no panel for; they take the fallback. */
export const WIDE_ONLY_TYPES: ReadonlySet<string> = new Set(['native_extension_studio'])

export function tabRow(type: string, compact = false): TabRow | null {
  if (compact && WIDE_ONLY_TYPES.has(type)) return null
  return TAB_ROWS.get(type) ?? null
}
