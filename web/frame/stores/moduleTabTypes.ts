// Which tab types belong to a module, so that uninstalling it closes them.
// Keys are the module's directory or entity names; a key without a row
// stands for its own list view, "native_<key>".

export interface ModuleDirectory {
  native_menu?: { tab_type?: unknown; sub_items?: unknown } | null
  [field: string]: unknown
}

const withSearch = (record: string) => [record, `${record}_search`]
const withSearchAndList = (record: string, list: string) => [record, `${record}_search`, `native_${list}`]

const COMPONENT_TAB_TYPES: Record<string, string[]> = {
  contacts: ['contact'],
  inbox: ['inbox', 'email', 'compose', 'inbox_settings', 'inbox_permissions'],
  deals: ['deal', 'deal_settings', 'native_call_center', 'native_reachout'],
  hr: ['hiring_candidate', 'hiring_settings', 'native_hr', 'hr_employee'],
  calendars: ['calendar'],
  documents: ['document', 'document_index'],
  files: ['file', 'file_dropper'],
  agent_teams: ['agent_team', 'agent_team_wizard'],
  blog: ['blog_post', 'blog_settings'],
  flights: ['flight', 'flight_search'],
  flights_and_stays: ['flight_offer', 'flight_offer_search'],
  stays: withSearch('stay'),
  hotels: withSearch('hotel'),
  destinations: withSearch('destination'),
  transfers: withSearch('transfer'),
  trips: withSearch('trip'),
  expedia_properties: withSearchAndList('expedia_property', 'expedia_properties'),
  expedia_flights: withSearchAndList('expedia_flight', 'expedia_flights'),
  expedia_cars: withSearchAndList('expedia_car', 'expedia_cars'),
  expedia_activities: withSearchAndList('expedia_activity', 'expedia_activities'),
  ecommerce_labels: [
    'ecommerce_label',
    'ecommerce_label_search',
    'ecommerce_connected_stores',
    'ecommerce_store_detail',
    'ecommerce_connect_store',
    'ecommerce_supplier_payouts',
  ],
  customer_service: ['native_customer_service'],
  vendrift: ['native_vendrift', 'native_vendrift_offers', 'vendrift_item'],
  task_manager: ['native_task_manager', 'task_manager_item'],
  listeners: ['listener', 'listener_run', 'native_listeners'],
  operations: ['native_operations'],
  voice_agents: ['native_voice_agents', 'voice_agent_builder'],
  dialer: ['dialer_call', 'native_dialer', 'dialer_settings', 'sms_conversation', 'batch_dialer'],
  browser_sessions: ['native_browser_tab', 'browser_session'],
  travel_planner: [
    'native_travel_planner',
    'travel_request',
    'native_travel_profiles',
    'travel_profile',
    'native_travel_tracker',
    'native_travel_transfers',
    'native_travel_receipts',
    'native_travel_approvals',
    'native_travel_dashboard',
    'native_travel_overview_detail',
  ],
  events: ['event', 'event_settings', 'native_events'],
  signatures: ['signature_envelope', 'native_signatures', 'signature_signing'],
  notifications: ['native_notifications'],
  todo_lists: ['todo_list_item', 'native_todo_list'],
  kyc_checks: ['native_kyc'],
  mcp_servers: ['mcp_server_item', 'native_mcp_gateway'],
  slack_connections: ['native_slack', 'slack_channel', 'slack_user'],
  zoom_connections: ['native_zoom'],
  teams_connections: ['native_teams'],
  google_meet_connections: ['native_google_meet'],
  builds: ['native_extension_builder', 'extension_builder_item', 'native_extension_studio'],
  warehouse: ['native_warehouse'],
  forms: ['native_forms_templates', 'native_forms_submissions', 'forms_template_item', 'forms_submission_item'],
  support: ['support_ticket'],
  client_portals: ['client_portal'],
  invoices: ['invoice'],
  quotes: ['quote'],
  users: ['user'],
  departments: ['department'],
  group_accounts: ['group_account'],
  // Shipping.
  shipments: ['native_haulmesh_shipments', 'haulmesh_shipment_item'],
  consolidations: ['native_haulmesh_consolidations', 'haulmesh_consolidation_item'],
  shipment_tasks: ['native_haulmesh_tasks'],
  consol_warehouse: ['native_haulmesh_warehouse'],
  // Vehicle workshop.
  jobs: ['native_wrenvo_jobs', 'wrenvo_job_item'],
  job_requests: ['native_wrenvo_job_requests', 'wrenvo_job_request_item'],
  schedule: ['native_wrenvo_schedule'],
  tyre_stock: ['native_wrenvo_tyre_stock', 'wrenvo_stock_item'],
  parts: ['native_wrenvo_parts', 'wrenvo_part_item'],
  auto_services: ['native_wrenvo_auto_services'],
  vehicles: ['native_wrenvo_vehicles'],
  stock_orders: ['native_wrenvo_stock_orders'],
  tyre_shop: ['native_wrenvo_tyre_shop'],
  // Field-service trades.
  trade_jobs: ['native_trades_jobs', 'trades_job_item'],
  trade_job_requests: ['native_trades_job_requests', 'trades_job_request_item'],
  trade_tasks: ['native_trades_tasks'],
  trade_schedule: ['native_trades_schedule'],
  trade_parts: ['native_trades_parts', 'trades_part_item'],
  trade_services: ['native_trades_services'],
  trade_counter: ['native_trades_counter'],
  trade_properties: ['native_trades_properties'],
  trade_assets: ['native_trades_equipment'],
  supplier_orders: ['native_trades_supplier_orders'],
  trade_setup: ['native_trades'],
  trade_products: ['native_trades_products'],
  hire_agreements: ['native_trades_hire_agreements', 'trades_hire_agreement_item'],
  hire_fleet_items: ['native_trades_hire_fleet_items', 'trades_hire_fleet_item'],
  // Coffee roasting.
  inventory: ['native_kaffora_inventory'],
  retail_stock: ['native_kaffora_retail_stock'],
  green_beans: ['native_kaffora_green_beans', 'kaffora_bean_item'],
  coffee: ['native_kaffora_coffee', 'kaffora_coffee_item'],
  equipment: ['native_kaffora_equipment', 'kaffora_equipment_item'],
  packaging: ['native_kaffora_packaging'],
  recipes: ['native_kaffora_recipes'],
  roast_planner: ['native_kaffora_roast_planner'],
  live_roast: ['native_kaffora_live_roast'],
  roast_schedule: ['native_kaffora_roast_schedule'],
  roasts: ['native_kaffora_roasts'],
  coffee_profiles: ['native_kaffora_coffee_profiles'],
  cuppings: ['native_kaffora_cuppings'],
  buy_green: ['native_kaffora_buy_green'],
  contract_roasting: ['native_kaffora_contract_roasting'],
  customer_samples: ['native_kaffora_customer_samples'],
  markets: ['native_kaffora_markets'],
  subscriptions: ['native_kaffora_subscriptions'],
  leases: ['native_kaffora_leases', 'kaffora_lease_item'],
  equipment_units: ['native_kaffora_equipment_units', 'kaffora_equipment_unit_item'],
  setup: ['native_kaffora'],
}

// "tasks" names both the agent tasks and the vehicle workshop's task list;
// which one is meant follows from the module being removed.
const AGENT_TASK_TYPES = ['task', 'task_file', 'task_templates_list', 'scheduled_tasks']
const WORKSHOP_TASK_TYPES = ['native_wrenvo_tasks']

function rowFor(key: string, extensionId: string): string[] | null {
  if (key === 'tasks') return /wrenvo/i.test(extensionId) ? WORKSHOP_TASK_TYPES : AGENT_TASK_TYPES
  return Object.prototype.hasOwnProperty.call(COMPONENT_TAB_TYPES, key) ? COMPONENT_TAB_TYPES[key] : null
}

function menuTypes(directory: ModuleDirectory): string[] {
  const menu = directory?.native_menu
  if (!menu || typeof menu !== 'object') return []
  const types: string[] = []
  if (typeof menu.tab_type === 'string' && menu.tab_type) types.push(menu.tab_type)
  if (Array.isArray(menu.sub_items)) {
    for (const item of menu.sub_items) {
      const type = (item as { tab_type?: unknown } | null)?.tab_type
      if (typeof type === 'string' && type) types.push(type)
    }
  }
  return types
}

/** The tab types that close when the module `extensionId` with these keys and directories is removed. */
export function tabTypesOfModules(extensionId: string, moduleKeys: string[], directories: ModuleDirectory[]): Set<string> {
  const types = new Set<string>()
  for (const directory of directories) for (const type of menuTypes(directory)) types.add(type)
  for (const key of moduleKeys) {
    for (const type of rowFor(key, String(extensionId)) ?? [`native_${key}`]) types.add(type)
  }
  return types
}
