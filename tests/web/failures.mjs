// How a browser case ends other than by passing: a failure with its reason, or a skip where a
// tool it needs is not built (run.mjs exits with skipCode; under CI=true that fails).
export class CaseFailure extends Error {}

export function fail(reason) {
  throw new CaseFailure(reason);
}

export class CaseSkip extends Error {}

export const skipCode = 77;
