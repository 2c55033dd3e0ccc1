// The registration numbers a freight forwarder is asked for: two general
// ones everywhere, then those of its country's trade association.
export interface RegistrationField {
  key: string
  label: string
}

const GENERAL: readonly RegistrationField[] = [
  { key: 'iata_cargo_agent', label: 'IATA cargo agent no.' },
  { key: 'fiata_id', label: 'FIATA ID' },
]

const BY_COUNTRY: Readonly<Record<string, readonly RegistrationField[]>> = {
  GB: [{ key: 'bifa', label: 'BIFA membership no.' }],
  US: [
    { key: 'fmc_oti', label: 'FMC OTI no.' },
    { key: 'tsa_iac', label: 'TSA IAC no.' },
  ],
  DE: [{ key: 'dslv', label: 'DSLV membership no.' }],
  FR: [{ key: 'tlf', label: 'TLF membership no.' }],
  NL: [{ key: 'fenex', label: 'FENEX membership no.' }],
  IT: [{ key: 'fedespedi', label: 'Fedespedi membership no.' }],
  ES: [{ key: 'feteia', label: 'FETEIA-OLTRA no.' }],
  PT: [{ key: 'apat', label: 'APAT membership no.' }],
  BE: [{ key: 'forward_belgium', label: 'Forward Belgium no.' }],
  IE: [{ key: 'iifa', label: 'IIFA membership no.' }],
  CA: [{ key: 'ciffa', label: 'CIFFA membership no.' }],
  AU: [{ key: 'ifcbaa', label: 'IFCBAA membership no.' }],
  NZ: [{ key: 'cbaff', label: 'CBAFF membership no.' }],
  JP: [{ key: 'jiffa', label: 'JIFFA membership no.' }],
  CN: [{ key: 'cifa', label: 'CIFA membership no.' }],
  HK: [{ key: 'haffa', label: 'HAFFA membership no.' }],
  SG: [{ key: 'sla', label: 'SLA membership no.' }],
  IN: [{ key: 'fffai', label: 'FFFAI membership no.' }],
  AE: [{ key: 'nafl', label: 'NAFL membership no.' }],
  ZA: [{ key: 'saaff', label: 'SAAFF membership no.' }],
  BR: [{ key: 'abrecom', label: 'Sindicomis/ACTC no.' }],
  MX: [{ key: 'amacarga', label: 'AMACARGA membership no.' }],
  PA: [{ key: 'apac', label: 'APAC membership no.' }],
  CH: [{ key: 'spedlogswiss', label: 'SPEDLOGSWISS no.' }],
  AT: [{ key: 'zv_spediteure', label: 'ZV Spediteure no.' }],
  SE: [{ key: 'transportindustriforbundet', label: 'Sw. Transport Industry Assoc. no.' }],
  DK: [{ key: 'dasp', label: 'Danske Speditører no.' }],
  NO: [{ key: 'nhoLt', label: 'NHO LT membership no.' }],
  FI: [{ key: 'huolintaliitto', label: 'Finnish Freight Forwarders Assoc. no.' }],
  PL: [{ key: 'pisil', label: 'PISiL membership no.' }],
  TR: [{ key: 'utikad', label: 'UTIKAD membership no.' }],
  KR: [{ key: 'kiffa', label: 'KIFFA membership no.' }],
  TH: [{ key: 'tiffa', label: 'TIFFA membership no.' }],
  MY: [{ key: 'fmff', label: 'FMFF membership no.' }],
  VN: [{ key: 'vla', label: 'VLA membership no.' }],
}

/** The general fields followed by the country's own, for a code in any letter case. */
export function forwarderRegistrationFields(countryCode: unknown): RegistrationField[] {
  const code = typeof countryCode === 'string' ? countryCode.trim().toUpperCase() : ''
  const own = Object.hasOwn(BY_COUNTRY, code) ? BY_COUNTRY[code] : []
  return [...GENERAL, ...own].map((field) => ({ ...field }))
}

export default forwarderRegistrationFields
