// Area route modules. Each exports register({router, channels}); a new area
// adds its module here.
import * as account from './account.mjs';
import * as accountHealth from './account-health.mjs';
import * as agentBrowser from './agent-browser.mjs';
import * as accountClosure from './account-closure.mjs';
import * as agents from './agents.mjs';
import * as agentChat from './agent-chat.mjs';
import * as agentVoice from './agent-voice.mjs';
import * as agentTeams from './agent-teams.mjs';
import * as apiAccess from './api-access.mjs';
import * as briefings from './briefings.mjs';
import * as personalAssistant from './personal-assistant.mjs';
import * as billing from './billing.mjs';
import * as billingAccount from './billing-account.mjs';
import * as branding from './branding.mjs';
import * as broadcasting from './broadcasting.mjs';
import * as browserTab from './browser-tab.mjs';
import * as calendar from './calendar.mjs';
import * as clipboard from './clipboard.mjs';
import * as contacts from './contacts.mjs';
import * as dashboard from './dashboard.mjs';
import * as events from './events.mjs';
import * as dealFinders from './deal-finders.mjs';
import * as pipelines from './pipelines.mjs';
import * as hr from './hr.mjs';
import * as reachout from './reachout.mjs';
import * as eventPlanning from './event-planning.mjs';
import * as travelPlanner from './travel-planner.mjs';
import * as departments from './departments.mjs';
import * as dialer from './dialer.mjs';
import * as callCenter from './call-center.mjs';
import * as dialerSettings from './dialer-settings.mjs';
import * as documents from './documents.mjs';
import * as explorer from './explorer.mjs';
import * as files from './files.mjs';
import * as forms from './forms.mjs';
import * as frame from './frame.mjs';
import * as groupAccounts from './group-accounts.mjs';
import * as help from './help.mjs';
import * as identityChecks from './identity-checks.mjs';
import * as languagePacks from './language-packs.mjs';
import * as listeners from './listeners.mjs';
import * as login from './login.mjs';
import * as mail from './mail.mjs';
import * as mcpServers from './mcp-servers.mjs';
import * as mergeConflicts from './merge-conflicts.mjs';
import * as modules from './modules.mjs';
import * as extensions from './extensions.mjs';
import * as extensionSettings from './extension-settings.mjs';
import * as extensionBuilder from './extension-builder.mjs';
import * as developerStudio from './developer-studio.mjs';
import * as studioBriefs from './studio-briefs.mjs';
import * as studioWizard from './studio-wizard.mjs';
import * as developerAgents from './developer-agents.mjs';
import * as developerBundles from './developer-bundles.mjs';
import * as developerSettings from './developer-settings.mjs';
import * as notifications from './notifications.mjs';
import * as outsideAgents from './outside-agents.mjs';
import * as studioConnect from './studio-connect.mjs';
import * as passwordVault from './password-vault.mjs';
import * as people from './people.mjs';
import * as referenceData from './reference-data.mjs';
import * as scheduledTasks from './scheduled-tasks.mjs';
import * as security from './security.mjs';
import * as generativeUi from './generative-ui.mjs';
import * as voiceAgents from './voice-agents.mjs';
import * as session from './session.mjs';
import * as settingsSections from './settings-sections.mjs';
import * as signature from './signature.mjs';
import * as sharedForms from './shared-forms.mjs';
import * as signatures from './signatures.mjs';
import * as slack from './slack.mjs';
import * as tabs from './tabs.mjs';
import * as tasks from './tasks.mjs';
import * as taskBoard from './task-board.mjs';
import * as taskManager from './task-manager.mjs';
import * as team from './team.mjs';
import * as teamProfiles from './team-profiles.mjs';
import * as templates from './templates.mjs';
import * as tenantSettings from './tenant-settings.mjs';
import * as todoLists from './todo-lists.mjs';
import * as users from './users.mjs';
import * as voice from './voice.mjs';

export const ROUTE_MODULES = [
  agentVoice,
  // before agent teams, whose /api/agent-teams/:id would take the defaults
  settingsSections,
  agentTeams,
  briefings,
  personalAssistant,
  session,
  login,
  broadcasting,
  languagePacks,
  frame,
  sharedForms,
  referenceData,
  billing,
  billingAccount,
  tabs,
  tenantSettings,
  signature,
  accountClosure,
  explorer,
  files,
  documents,
  // before contacts, whose /api/contacts/:id would take the picker
  eventPlanning,
  travelPlanner,
  contacts,
  accountHealth,
  identityChecks,
  clipboard,
  departments,
  groupAccounts,
  people,
  teamProfiles,
  mail,
  modules,
  extensions,
  extensionSettings,
  extensionBuilder,
  developerStudio,
  studioBriefs,
  developerAgents,
  developerBundles,
  developerSettings,
  notifications,
  dashboard,
  account,
  help,
  voice,
  dialer,
  callCenter,
  dialerSettings,
  branding,
  agents,
  agentChat,
  mergeConflicts,
  scheduledTasks,
  generativeUi,
  voiceAgents,
  tasks,
  taskBoard,
  taskManager,
  templates,
  calendar,
  events,
  // before pipelines, whose /api/deals/:id would take the finders
  dealFinders,
  pipelines,
  hr,
  reachout,
  todoLists,
  mcpServers,
  outsideAgents,
  studioConnect,
  passwordVault,
  security,
  apiAccess,
  team,
  agentBrowser,
  browserTab,
  listeners,
  slack,
  signatures,
  forms,
  // after every fixed /api/users/... route, which its /api/users/:id would take
  users,
  // after the brief routes of the other studio areas, whose rows it leaves to them
  studioWizard,
];
