import { CURRENCIES, isMoney, isPercent, moneyText, pctText, type ApprovalPolicy, type PolicyInput, type SubjectType } from './model.ts';

/** The policy dialog's fields as typed. */
export interface PolicyForm {
  name: string;
  description: string;
  subjectType: SubjectType;
  minAmount: string;
  maxAmount: string;
  currency: string;
  minDiscountPct: string;
  requiresApproval: boolean;
  approverRoleId: string;
  allowSelfApproval: boolean;
  priority: string;
  isActive: boolean;
}

export function policyForm(policy: ApprovalPolicy | null, defaultRoleId: string): PolicyForm {
  if (!policy)
    return {
      name: '',
      description: '',
      subjectType: 'payment',
      minAmount: '',
      maxAmount: '',
      currency: 'MXN',
      minDiscountPct: '',
      requiresApproval: true,
      approverRoleId: defaultRoleId,
      allowSelfApproval: false,
      priority: '100',
      isActive: true,
    };
  return {
    name: policy.name,
    description: policy.description ?? '',
    subjectType: policy.subjectType,
    minAmount: policy.minAmount ?? '',
    maxAmount: policy.maxAmount ?? '',
    currency: policy.currency && (CURRENCIES as readonly string[]).includes(policy.currency) ? policy.currency : 'MXN',
    minDiscountPct: policy.minDiscountPct ? pctText(policy.minDiscountPct) : '',
    requiresApproval: policy.requiresApproval,
    approverRoleId: policy.approverRole?.id ?? defaultRoleId,
    allowSelfApproval: policy.allowSelfApproval,
    priority: String(policy.priority),
    isActive: policy.isActive,
  };
}

export function validatePolicy(f: PolicyForm): string[] {
  const found: string[] = [];
  if (!f.name.trim()) found.push('Escribe un nombre.');
  if (f.minAmount.trim() && !isMoney(f.minAmount)) found.push('Monto mínimo inválido.');
  if (f.maxAmount.trim() && !isMoney(f.maxAmount)) found.push('Monto máximo inválido.');
  if (f.subjectType === 'discount' && f.minDiscountPct.trim() && !isPercent(f.minDiscountPct)) found.push('Porcentaje inválido.');
  if (!/^\d+$/.test(f.priority.trim()) || Number(f.priority) < 1 || Number(f.priority) > 1000) found.push('La prioridad va de 1 a 1000.');
  if (f.subjectType === 'quote_version' && !f.requiresApproval) found.push('Una cotización siempre requiere aprobación.');
  if (f.requiresApproval && !f.approverRoleId) found.push('Elige el rol que decide.');
  return found;
}

export function policyInput(f: PolicyForm): PolicyInput {
  const minAmount = f.minAmount.trim() || null;
  const maxAmount = f.maxAmount.trim() || null;
  return {
    name: f.name.trim(),
    description: f.description.trim() || null,
    subjectType: f.subjectType,
    minAmount,
    maxAmount,
    currency: minAmount || maxAmount ? (f.currency as PolicyInput['currency']) : null,
    minDiscountPct: f.subjectType === 'discount' && f.minDiscountPct.trim() ? f.minDiscountPct.trim() : null,
    requiresApproval: f.requiresApproval,
    approverRoleId: f.requiresApproval ? f.approverRoleId : null,
    allowSelfApproval: f.requiresApproval && f.allowSelfApproval,
    priority: Number(f.priority),
    isActive: f.isActive,
  };
}

type Bounds = Pick<ApprovalPolicy, 'minAmount' | 'maxAmount' | 'currency' | 'minDiscountPct'>;

function boundParts(p: Bounds): string[] {
  const parts: string[] = [];
  if (p.minAmount && p.currency) parts.push(`≥ ${moneyText(p.minAmount, p.currency)}`);
  if (p.maxAmount && p.currency) parts.push(`< ${moneyText(p.maxAmount, p.currency)}`);
  if (p.minDiscountPct) parts.push(`≥ ${pctText(p.minDiscountPct)} %`);
  return parts;
}

/** The table's condition: "≥ $50,000.00 MXN y < …", or "Todas". */
export const conditionText = (p: Bounds) => boundParts(p).join(' y ') || 'Todas';
/** The same bounds as the conflict panel compares them. */
export const conflictCondition = (p: Bounds) => boundParts(p).join(' ') || 'Sin condición';
