// The cube element's attributes, properties and events, for hosts that type their pages. The
// script defines <helvane-cube> when it runs and exports nothing: these are global types.
export {};

declare global {
  interface HelvaneCubeState {
    readonly state: 'loading' | 'running' | 'box' | 'ended' | 'failed';
    readonly frames: number;
    readonly firstFrameTime: number | null;
    readonly logo: 'server' | 'none' | 'as-is' | 'converted' | null;
    readonly picture: string | null;
    readonly box: { readonly caption: string; readonly text: string } | null;
    readonly explanation: string | null;
    readonly failure: string | null;
    /** Held: paused, off screen, or less motion asked for. */
    readonly paused: boolean;
  }

  interface HelvaneCubeEventMap extends HTMLElementEventMap {
    /** The first frame is on the screen. */
    load: Event;
    /** The picture was refused or could not be had, or the program could not start: why, in words. */
    error: CustomEvent<string>;
  }

  interface HelvaneCube extends HTMLElement {
    /** The picture on the cube (any picture a browser draws; a BMP the program takes goes as it is). Without it, the logo.bmp beside the script. */
    src: string | null;
    /** The cube's accessible name (its canvas has role img). */
    alt: string | null;
    /** The cube stands still (it does too while off screen, and where less motion is asked for). */
    paused: boolean;
    /** "lazy": nothing is fetched until the element comes near the viewport. */
    loading: string | null;
    /** The run's state, read-only; null before the element starts. */
    readonly helvane: HelvaneCubeState | null;
    addEventListener<K extends keyof HelvaneCubeEventMap>(type: K,
      listener: (this: HelvaneCube, event: HelvaneCubeEventMap[K]) => unknown, options?: boolean | AddEventListenerOptions): void;
    addEventListener(type: string, listener: EventListenerOrEventListenerObject, options?: boolean | AddEventListenerOptions): void;
  }

  interface HTMLElementTagNameMap {
    'helvane-cube': HelvaneCube;
  }
}
