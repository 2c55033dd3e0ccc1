import { describe, expect, it } from 'vitest'
import { agentText, exampleCall, toolParameters, worksWith, type McpTool } from './mcpTools'

const plain = (n: number): McpTool => ({ name: `tool${n}`, description: `Does ${n}. And more.`, inputSchema: { properties: {} } })
const gateway: McpTool = {
  name: 'listJobs',
  description: 'Lists jobs',
  inputSchema: {
    properties: { status: { enum: ['open'] }, contact_id: { type: 'string' }, limit: { type: 'integer' } },
    required: ['status'],
  },
  annotations: { sourcedFrom: 'manifest' },
}
const destructive: McpTool = {
  name: 'deleteJob',
  description: '',
  inputSchema: {
    properties: { job_id: { type: 'number', description: 'The job' }, force: { type: 'boolean' }, tags: { type: 'array' }, x: {} },
  },
  annotations: { destructiveHint: true },
}

describe('the text for the agent', () => {
  it('names the extension, lists the first eight tools with their first sentence and counts the rest', () => {
    const text = agentText([...Array.from({ length: 9 }, (_, i) => plain(i + 1)), destructive], 'Job Tracker')
    const lines = text.split('\n')
    expect(lines[0]).toBe('This workspace has the "Job Tracker" extension installed, which gives you these MCP tools:')
    expect(lines.slice(2, 10)).toEqual(Array.from({ length: 8 }, (_, i) => `- tool${i + 1}: Does ${i + 1}.`))
    expect(lines[10]).toBe('(2 more tools)')
    expect(text).toContain('For destructive operations, confirm with the user before calling.')
    expect(text).not.toContain('gateway')
  })

  it('falls back to "this extension", adds the closing point and the gateway note', () => {
    const text = agentText([gateway, destructive], null)
    expect(text).toContain('This workspace has the this extension extension installed')
    expect(text).toContain('- listJobs: Lists jobs.\n- deleteJob\n')
    expect(text).toMatch(/"gateway" are called through the generic manageExtensionData tool with \{"extension_id": "ext_x"/)
    expect(agentText([gateway], 'Job Tracker')).toContain('"extension_id": "job tracker"')
  })
})

describe('tool details', () => {
  it('reads parameter types, enums, required names and descriptions', () => {
    expect(toolParameters(gateway)).toEqual([
      { name: 'status', type: 'enum', required: true, description: '' },
      { name: 'contact_id', type: 'string', required: false, description: '' },
      { name: 'limit', type: 'integer', required: false, description: '' },
    ])
    expect(toolParameters(destructive).map((p) => p.type)).toEqual(['number', 'boolean', 'array', 'any'])
  })

  it('writes example calls, through the gateway for manifest tools', () => {
    expect(JSON.parse(exampleCall(destructive))).toEqual({ tool: 'deleteJob', args: { job_id: 0, force: false, tags: [], x: null } })
    expect(JSON.parse(exampleCall(gateway))).toEqual({
      tool: 'manageExtensionData',
      args: { extension_id: '<extension_id>', tool: 'listJobs', args: { status: null, contact_id: '<contact_id>', limit: 0 } },
    })
    expect(exampleCall(plain(1))).toBe('{\n  "tool": "tool1"\n}')
  })

  it.each([
    [{ name: 'x', inputSchema: { properties: { contact_id: {} } } }, ['contacts']],
    [{ name: 'createTask', description: 'uses calendarEvent' }, ['calendars', 'tasks']],
    [{ name: 'x', description: 'an Invoice ID and AGENT-ID' }, ['accounting', 'agents']],
    [{ name: 'jobStats' }, []],
  ])('%j works with %j', (tool, areas) => {
    expect(worksWith([tool as McpTool])).toEqual(areas)
  })
})
