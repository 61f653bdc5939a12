import { createRoute, lazyRouteComponent, redirect } from '@tanstack/react-router';
import { flag, oneOf, pattern, searchValidator, text, type SearchOf, type Shape } from '../../lib/search.ts';
import type { NavItem } from '../../lib/session.ts';
import type { AppModule } from '../base.tsx';
import { WORK } from '../module-names.ts';
import { WORK_OPERATIONS } from './offline.ts';

const t200 = text(200);

export const tasksSearch = {
  view: oneOf(['list', 'board']),
  projectId: t200,
  assignee: t200,
  status: t200,
  priority: t200,
  q: t200,
  task: t200,
  due: oneOf(['overdue', 'today', 'week', 'none']),
  trash: flag,
} satisfies Shape;

export type TasksSearch = SearchOf<typeof tasksSearch>;

export const projectsSearch = { status: t200, q: t200, owner: t200, trash: flag } satisfies Shape;
export type ProjectsSearch = SearchOf<typeof projectsSearch>;
const { projectId: _fixed, ...tasksOfProject } = tasksSearch;
/** A project's page: its tab, and the filters of its embedded tasks view. */
export const projectSearch = { ...tasksOfProject, tab: pattern(/^[a-z-]{2,30}$/) } satisfies Shape;

/** Projects have their own place in the navigation, apart from tasks. */
export const projectsNav: NavItem = {
  id: 'proyectos',
  label: 'Proyectos',
  module: 'projects',
  summary: 'Proyectos por empresa con tareas, agenda, documentos, cotizaciones y actividad.',
  delivery: null,
};

export const work: AppModule = {
  name: WORK,
  nav: [
    {
      id: 'tareas',
      label: 'Tareas',
      module: 'tasks',
      summary: 'Lista y tablero con subtareas, fecha, prioridad, responsable, comentarios, adjuntos y actividad.',
      delivery: null,
    },
  ],
  // Attachments carry links to files: they stay in memory only.
  cache: { roots: [WORK], select: (key, data) => (key[2] === 'attachments' ? undefined : data) },
  operations: WORK_OPERATIONS,
  scopeRoutes: (scope) => [
    createRoute({
      getParentRoute: () => scope,
      path: 'tareas',
      validateSearch: searchValidator(tasksSearch),
      component: lazyRouteComponent(() => import('./views/TasksPage.tsx'), 'TasksPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'proyectos',
      validateSearch: searchValidator(projectsSearch),
      component: lazyRouteComponent(() => import('./views/ProjectsPage.tsx'), 'ProjectsPage'),
    }),
    createRoute({
      getParentRoute: () => scope,
      path: 'proyectos/$projectId',
      validateSearch: searchValidator(projectSearch),
      component: lazyRouteComponent(() => import('./views/ProjectPage.tsx'), 'ProjectPage'),
    }),
    // Links from notifications and search: the list with the task open, replacing the history entry.
    createRoute({
      getParentRoute: () => scope,
      path: 'tareas/$taskId',
      beforeLoad: ({ params }) => {
        // Untyped target: the typed one would make this route's type depend on the tree it belongs to.
        throw redirect({ to: '/c/$scope/tareas', params: { scope: params.scope }, search: { task: params.taskId }, replace: true } as never);
      },
    }),
  ],
};
