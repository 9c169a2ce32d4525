// Administration of users, roles, departments and forms in CFennixDatabase.

#include "libs/casedb/FennixDetail.h"

#include "libs/util/PasswordHash.h"

using namespace casedb;
using namespace casedb::detail;

namespace {

// A unique name taken already reads as this rather than as a database error.
CRetCode taken(const QString &what, const QString &name)
{
    // The text is built here so that users, roles, departments, forms and fields share one
    // wording; `what` is the noun, so taken("role", "Clerk") reads "A role named 'Clerk' exists
    // already."
    return invalid(QStringLiteral("A %1 named '%2' exists already.").arg(what, name));
}

// Counts the rows other than `exceptId` whose folded column equals the folded, trimmed name.
// Updates pass the row's own id, so saving a record under its present name is no clash; additions
// pass -1 to except no row. The answer is also false when the count cannot be read.
bool nameTaken(const QSqlDatabase &database, const QString &table, const QString &column, const QString &name, int exceptId)
{
    // Table and column names cannot be bound as values, so they go into the text; the callers pass
    // literals for both. The operator's name is bound.
    Statement read(database, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND id <> ?").arg(table, column));
    // The name is trimmed and then folded, just as the statements that fill login_fold and
    // name_fold do it. The two sides must stay alike, or equal names would no longer meet.
    read.bind(folded(name.trimmed())).bind(exceptId);
    return read.exec() && read.next() && read.integer(0) > 0;
}

} // namespace

// Creates the user without any role; roles come later through SetUserRole. The checks that need no
// transaction run first, then the row and its audit entry are written together. The caller's
// object gets its id and trimmed login only after the commit, so a failed call leaves it as it
// was.
CRetCode CFennixDatabase::AddUser(CUser &user, const QString &password)
{
    // Adding asks for administration alone, not for requireAuthorityOver: that method compares
    // roles, and a user who does not exist yet has none to compare.
    if (CRetCode allowed = requireAnyAdministration(); !allowed)
        return allowed;
    if (const QString problem = checkName(user.m_strLogin, QStringLiteral("user")); !problem.isEmpty())
        return invalid(problem);
    if (password.isEmpty())
        return invalid(QStringLiteral("A user needs a password."));
    // The first and last name are only measured here, so either may be empty. size() counts UTF-16
    // units, so a character outside the basic plane counts as two.
    if (user.m_strFirstName.size() > kMaxNameLength || user.m_strLastName.size() > kMaxNameLength)
        return invalid(QStringLiteral("The name is too long."));
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("users"), QStringLiteral("login_fold"), user.m_strLogin, -1))
        return taken(QStringLiteral("user"), user.m_strLogin);
    const QString hashed = passwordhash::hash(password); // before the transaction holds the database
    // Each return between here and commit() leaves without committing, so neither the user nor the
    // audit entry is made final on its own. The other changes in this class follow the same
    // pattern.
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement add(database, QStringLiteral("INSERT INTO users (login, login_fold, first_name, last_name, password_hash, active, "
                                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    add.bind(user.m_strLogin.trimmed()).bind(folded(user.m_strLogin.trimmed())).bind(user.m_strFirstName)
        .bind(user.m_strLastName).bind(hashed).bind(user.m_bActive).bind(now());
    // RETURNING makes the INSERT yield a row with the new key, so success takes both steps: exec()
    // to run it and next() to reach that row.
    if (!add.exec() || !add.next())
        return add.failure(QStringLiteral("Adding the user"));
    const int id = add.integer(0);
    // The audit entry is written before the commit, and a failure here gives the change up, so no
    // user is added without a trace of it.
    if (CRetCode written = audit(-1, QStringLiteral("user added"), user.m_strLogin.trimmed()); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    user.m_nId = id;
    user.m_strLogin = user.m_strLogin.trimmed();
    return CRetCode::Success();
}

// A database administrator (full administration in the current role) administers everybody. A user
// administrator administers only users whose every role lies within the administrator's own role in
// that department, and only in departments where that role administers users; so nobody reaches,
// through another user's password or roles, a right or a department they do not hold themselves, and
// only a database administrator changes a database administrator. Each change runs in one
// transaction that holds the users' roles still (lockTable) from the check to the change.
CRetCode CFennixDatabase::requireAuthorityOver(int userId)
{
    // This comes first so that somebody who administers nothing is refused before the other user's
    // roles are read.
    if (CRetCode allowed = requireAnyAdministration(); !allowed)
        return allowed;
    // HasRight answers for the current role. Without this way out a database administrator would
    // be held to the comparison below, department by department.
    if (HasRight(RightFullAdministration))
        return CRetCode::Success();
    Statement roles(sqlDatabase(), QStringLiteral("SELECT ur.department_id, r.rights FROM user_roles ur "
                                                  "JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ?"));
    // A user without roles yields no rows, so the loop is skipped and the check passes. An id that
    // does not exist does the same, which is why UpdateUser and SetUserPassword look at the number
    // of changed rows afterwards.
    roles.bind(userId);
    if (!roles.exec())
        return roles.failure(QStringLiteral("Reading the user's roles"));
    // One role that fails is enough to refuse; success needs every row to pass, because a password
    // or a login reaches all the departments of that user at once.
    while (roles.next()) {
        const quint32 rights = quint32(roles.integer(1));
        // Tested ahead of administersIn, which could say yes here: if the caller's own role in
        // that department holds full administration but is not the current one, the comparison of
        // rights would find nothing missing.
        if (rights & RightFullAdministration)
            return CRetCode::Failure(QStringLiteral("Only a database administrator changes a database administrator."),
                                     kCodeAccessDenied);
        if (!administersIn(roles.integer(0), rights))
            return CRetCode::Failure(QStringLiteral("You administer only users whose rights lie within your own, in departments "
                                                    "where you administer users."),
                                     kCodeAccessDenied);
    }
    return CRetCode::Success();
}

// Tells whether the caller's own role in the department administers users and covers all of
// `rights`. A caller without a role there gets false. With `rights` 0 the mask test is met by
// itself, and only the right to administer users counts.
bool CFennixDatabase::administersIn(int departmentId, quint32 rights) const
{
    // Looks at the caller's roles in all departments, not just the current one. A user holds at
    // most one role per department, as the conflict clause in SetUserRole keeps it, so the first
    // match decides.
    for (const CDepartmentRole &role : m_roles) {
        if (role.departmentId == departmentId)
            return role.Has(RightAdministerUsers) && (rights & ~role.rights) == 0;
    }
    return false;
}

// Changes login, names and the active flag; password and roles have methods of their own. The
// lock, the authority check and the change happen in that order inside one transaction, so the
// roles that were judged are still the roles in force when the row is written.
CRetCode CFennixDatabase::UpdateUser(const CUser &user)
{
    if (const QString problem = checkName(user.m_strLogin, QStringLiteral("user")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // The lock must come before requireAuthorityOver. Taken after it, another administrator could
    // give the user a higher role between the check and the update.
    if (CRetCode locked = lockTable(database, QStringLiteral("user_roles"), QStringLiteral("Changing the user")); !locked)
        return locked;
    if (CRetCode allowed = requireAuthorityOver(user.m_nId); !allowed)
        return allowed;
    // The user's own id is excepted, so a change of the names alone, with the login left as it is,
    // goes through.
    if (nameTaken(database, QStringLiteral("users"), QStringLiteral("login_fold"), user.m_strLogin, user.m_nId))
        return taken(QStringLiteral("user"), user.m_strLogin);
    // Refusing this keeps the signed-in user from shutting themselves out. Their own login and
    // names may still be changed here.
    if (user.m_nId == m_user.m_nId && !user.m_bActive)
        return invalid(QStringLiteral("You cannot deactivate yourself."));
    Statement change(database, QStringLiteral("UPDATE users SET login = ?, login_fold = ?, first_name = ?, last_name = ?, "
                                              "active = ? WHERE id = ?"));
    change.bind(user.m_strLogin.trimmed()).bind(folded(user.m_strLogin.trimmed())).bind(user.m_strFirstName)
        .bind(user.m_strLastName).bind(user.m_bActive).bind(user.m_nId);
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the user"));
    // An UPDATE that matches no row is no error in SQL, so a wrong id shows only in this count.
    if (change.rowsAffected() != 1)
        return CRetCode::Failure(QStringLiteral("There is no such user."), kCodeNotFound);
    if (CRetCode written = audit(-1, QStringLiteral("user changed"), user.m_strLogin); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // m_user is the session's own copy of the signed-in user and is brought up to date only after
    // the commit. The active flag needs no copying: for this user a false one was refused above.
    if (user.m_nId == m_user.m_nId) {
        m_user.m_strLogin = user.m_strLogin.trimmed();
        m_user.m_strFirstName = user.m_strFirstName;
        m_user.m_strLastName = user.m_strLastName;
    }
    return CRetCode::Success();
}

// Works in the same order as UpdateUser: lock the roles, check authority over the user, then
// write. Whoever sets a password can sign in with that user's rights, so the check is as strict as
// for a change of roles.
CRetCode CFennixDatabase::SetUserPassword(int userId, const QString &password)
{
    if (password.isEmpty())
        return invalid(QStringLiteral("A user needs a password."));
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    if (CRetCode locked = lockTable(database, QStringLiteral("user_roles"), QStringLiteral("Setting the password")); !locked)
        return locked;
    if (CRetCode allowed = requireAuthorityOver(userId); !allowed)
        return allowed;
    Statement change(database, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"));
    change.bind(passwordhash::hash(password)).bind(userId);
    if (!change.exec())
        return change.failure(QStringLiteral("Setting the password"));
    // requireAuthorityOver lets an unknown id pass for want of roles, so this count is what
    // reports a user who does not exist.
    if (change.rowsAffected() != 1)
        return CRetCode::Failure(QStringLiteral("There is no such user."), kCodeNotFound);
    // The entry records whose password was set, by id; neither the password nor its hash goes into
    // the audit.
    if (CRetCode written = audit(-1, QStringLiteral("password set"), QString::number(userId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Fills the list with one entry per department, ordered by folded department name. The list is
// cleared before anything can fail, so after a failed call it is empty and holds nothing from an
// earlier one.
CRetCode CFennixDatabase::GetUserRoles(int userId, QList<CDepartmentRole> &roles)
{
    roles.clear();
    // Users may read their own roles with no more than a valid session; reading somebody else's
    // takes administration rights.
    if (CRetCode allowed = userId == m_user.m_nId ? checkSession() : requireAnyAdministration(); !allowed)
        return allowed;
    Statement read(sqlDatabase(), QStringLiteral("SELECT ur.department_id, d.name, ur.role_id, r.name, r.rights "
                                                 "FROM user_roles ur JOIN departments d ON d.id = ur.department_id "
                                                 "JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = ? ORDER BY d.name_fold"));
    read.bind(userId);
    if (!read.exec())
        return read.failure(QStringLiteral("Reading the user's roles"));
    while (read.next())
        roles.append({read.integer(0), read.text(1), read.integer(2), read.text(3), quint32(read.integer(4))});
    return CRetCode::Success();
}

// Gives the user a role in one department, replacing the one held there, or takes it away when
// `roleId` is negative. Authority is checked twice: first over the user as they are now, then over
// the role and department asked for.
CRetCode CFennixDatabase::SetUserRole(int userId, int departmentId, int roleId)
{
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // UpdateRole takes the same lock, so the rights read below cannot be widened by it before the
    // role is handed out.
    if (CRetCode locked = lockTable(database, QStringLiteral("user_roles"), QStringLiteral("Changing the user's role")); !locked)
        return locked;
    if (CRetCode allowed = requireAuthorityOver(userId); !allowed)
        return allowed;
    const bool databaseAdministrator = HasRight(RightFullAdministration);
    // Needed on its own, because a user administrator may well pass requireAuthorityOver for
    // themselves: their roles are then compared with themselves.
    if (userId == m_user.m_nId && !databaseAdministrator)
        return CRetCode::Failure(QStringLiteral("Only a database administrator changes their own roles."), kCodeAccessDenied);
    // Stays 0 when a role is taken away, so the tests below then ask only whether the caller
    // administers users in that department.
    quint32 rights = 0;
    if (roleId >= 0) {
        Statement role(database, QStringLiteral("SELECT rights FROM roles WHERE id = ?"));
        role.bind(roleId);
        // The rights are read from the stored role and not taken from the caller. A failed read is
        // answered like a missing role, so no role is given whose rights could not be looked up.
        if (!role.exec() || !role.next())
            return CRetCode::Failure(QStringLiteral("There is no such role."), kCodeNotFound);
        rights = quint32(role.integer(0));
    }
    if (!databaseAdministrator) {
        // A user administrator hands out no administration rights: only a database administrator does.
        if (rights & (RightAdministerUsers | RightFullAdministration))
            return CRetCode::Failure(QStringLiteral("Only a database administrator gives administration rights."), kCodeAccessDenied);
        // requireAuthorityOver saw only the departments where the user has a role already. This
        // covers the department named in the call, which may be new to the user, and the rights
        // about to be given.
        if (!administersIn(departmentId, rights))
            return CRetCode::Failure(QStringLiteral("You give roles only in departments where you administer users, and only "
                                                    "with rights you hold there yourself."),
                                     kCodeAccessDenied);
    }
    // The upsert rests on one row per user and department: for user 7 with role 2 in department 3,
    // asking for role 5 turns that row into role 5 and adds none. A negative role runs the DELETE
    // instead.
    Statement change(database, roleId >= 0 ? QStringLiteral("INSERT INTO user_roles (role_id, user_id, department_id) VALUES (?, ?, ?) "
                                                            "ON CONFLICT (user_id, department_id) DO UPDATE SET role_id = excluded.role_id")
                                            : QStringLiteral("DELETE FROM user_roles WHERE user_id = ? AND department_id = ?"));
    // The INSERT names role_id first so that the user and department follow in the same order as
    // in the DELETE; one pair of binds then serves both statements.
    if (roleId >= 0)
        change.bind(roleId);
    change.bind(userId).bind(departmentId);
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the user's role"));
    // The entry keeps the number as it was passed, so taking a role away reads, for example, "user
    // 7, department 3, role -1".
    if (CRetCode written = audit(-1, QStringLiteral("role changed"),
                                 QStringLiteral("user %1, department %2, role %3").arg(userId).arg(departmentId).arg(roleId));
        !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // The caller's cached roles feed HasRight and administersIn, so after a change to their own
    // they are read again; for another user the cache is unaffected.
    if (userId == m_user.m_nId)
        return loadRoles();
    return CRetCode::Success();
}

// Stores the trimmed name and the rights, and sets role.id after the commit. The role belongs to
// no department: it gains one only when SetUserRole gives it to somebody there.
CRetCode CFennixDatabase::AddRole(CRole &role)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(role.name, QStringLiteral("role")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("roles"), QStringLiteral("name_fold"), role.name, -1))
        return taken(QStringLiteral("role"), role.name);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement add(database, QStringLiteral("INSERT INTO roles (name, name_fold, rights) VALUES (?, ?, ?) RETURNING id"));
    // Masking with RightAll drops bits that stand for no right. Were RightAll 0111, a value of
    // 1101 would be stored as 0101.
    add.bind(role.name.trimmed()).bind(folded(role.name.trimmed())).bind(int(role.rights & RightAll));
    if (!add.exec() || !add.next())
        return add.failure(QStringLiteral("Adding the role"));
    const int id = add.integer(0);
    if (CRetCode written = audit(-1, QStringLiteral("role added"), role.name); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    role.id = id;
    return CRetCode::Success();
}

// Changes the name and rights for everybody who holds the role, in whatever department. That
// reaches users whom another administrator may be checking at the same moment, hence the lock.
CRetCode CFennixDatabase::UpdateRole(const CRole &role)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(role.name, QStringLiteral("role")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    // The role's own id is excepted, so its rights can be changed without a new name.
    if (nameTaken(database, QStringLiteral("roles"), QStringLiteral("name_fold"), role.name, role.id))
        return taken(QStringLiteral("role"), role.name);
    // The administrator's own role keeps full administration, so the database never loses its last way in.
    if (m_currentRole >= 0 && m_roles[m_currentRole].roleId == role.id && !(role.rights & RightFullAdministration))
        return invalid(QStringLiteral("Your own role keeps full administration."));
    // A user administrator's check of another user's roles and this change take turns.
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // The statement below writes to roles, yet the lock is on user_roles: turns are taken only
    // because every side locks the same table, as UpdateUser, SetUserPassword and SetUserRole do.
    if (CRetCode locked = lockTable(database, QStringLiteral("user_roles"), QStringLiteral("Changing the role")); !locked)
        return locked;
    Statement change(database, QStringLiteral("UPDATE roles SET name = ?, name_fold = ?, rights = ? WHERE id = ?"));
    change.bind(role.name.trimmed()).bind(folded(role.name.trimmed())).bind(int(role.rights & RightAll)).bind(role.id);
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the role"));
    if (CRetCode written = audit(-1, QStringLiteral("role changed"), role.name); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // Read again whichever role was changed, as the administrator may hold it in a department
    // other than the current one.
    return loadRoles();
}

// Refuses while anybody holds the role, so that no user loses their rights in a department as a
// side effect; they must be given another role first.
CRetCode CFennixDatabase::DeleteRole(int roleId)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement used(database, QStringLiteral("SELECT COUNT(*) FROM user_roles WHERE role_id = ?"));
    used.bind(roleId);
    if (!used.exec() || !used.next())
        return used.failure(QStringLiteral("Checking the role"));
    // Has a code of its own, so callers can tell a role in use from a database failure.
    if (used.integer(0) > 0)
        return CRetCode::Failure(QStringLiteral("Users still hold this role."), kCodeNotEmpty);
    Statement remove(database, QStringLiteral("DELETE FROM roles WHERE id = ?"));
    remove.bind(roleId);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the role"));
    if (CRetCode written = audit(-1, QStringLiteral("role deleted"), QString::number(roleId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Writes three things in one transaction: the department, a role in it for the caller, and its
// links to the case forms. Committed one by one, a failure midway could leave a department that
// nobody administers or that has no forms.
CRetCode CFennixDatabase::AddDepartment(CDepartment &department)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(department.name, QStringLiteral("department")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("departments"), QStringLiteral("name_fold"), department.name, -1))
        return taken(QStringLiteral("department"), department.name);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement add(database, QStringLiteral("INSERT INTO departments (name, name_fold) VALUES (?, ?) RETURNING id"));
    add.bind(department.name.trimmed()).bind(folded(department.name.trimmed()));
    if (!add.exec() || !add.next())
        return add.failure(QStringLiteral("Adding the department"));
    // Set before the commit because the two statements below need the new id, and the audit entry
    // the trimmed name.
    department.id = add.integer(0);
    department.name = department.name.trimmed();
    // The administrator who adds a department administers it.
    Statement role(database, QStringLiteral("INSERT INTO user_roles (user_id, department_id, role_id) VALUES (?, ?, ?)"));
    // The role given is the caller's current one, which the check at the top found to hold full
    // administration. This relies on m_currentRole being a valid index here.
    role.bind(m_user.m_nId).bind(department.id).bind(m_roles[m_currentRole].roleId);
    if (!role.exec())
        return role.failure(QStringLiteral("Giving you a role in the department"));
    // A new department may use every case form until the administrator narrows it down.
    Statement forms(database, QStringLiteral("INSERT INTO form_departments (form_id, department_id) "
                                             "SELECT id, CAST(? AS INTEGER) FROM forms WHERE is_project_form = 0"));
    // One row is added per case form: for department 4 and case forms 1 and 2 these are (1, 4) and
    // (2, 4). The cast gives the parameter a type of its own, as it stands in a SELECT list and is
    // compared with no column.
    forms.bind(department.id);
    if (!forms.exec())
        return forms.failure(QStringLiteral("Giving the department its forms"));
    if (CRetCode written = audit(-1, QStringLiteral("department added"), department.name); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // The row just added to user_roles is the caller's own, so the cached roles are read again to
    // include the new department.
    return loadRoles();
}

CRetCode CFennixDatabase::UpdateDepartment(const CDepartment &department)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(department.name, QStringLiteral("department")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("departments"), QStringLiteral("name_fold"), department.name, department.id))
        return taken(QStringLiteral("department"), department.name);
    // A negative id means that the department has no folder for new cases, and there is nothing to
    // check.
    if (department.folderProjectId >= 0) {
        Statement project(database, QStringLiteral("SELECT department_id FROM projects WHERE id = ?"));
        project.bind(department.folderProjectId);
        // An unreadable, a missing and a foreign project all end in the same answer. For
        // department 3, a project whose department_id is 5 is refused, so new cases cannot land in
        // another department's folder.
        if (!project.exec() || !project.next() || project.integer(0) != department.id)
            return invalid(QStringLiteral("The folder for new cases must be a project of the department."));
    }
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement change(database, QStringLiteral("UPDATE departments SET name = ?, name_fold = ?, folder_project_id = ? WHERE id = ?"));
    change.bind(department.name.trimmed()).bind(folded(department.name.trimmed())).bindKey(department.folderProjectId)
        .bind(department.id);
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the department"));
    if (CRetCode written = audit(-1, QStringLiteral("department changed"), department.name); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // A CDepartmentRole carries the name of its department, so after a renaming the cached roles
    // are read again.
    return loadRoles();
}

// Deletes a department only when it holds no cases or projects and is not the one the caller is
// working in.
CRetCode CFennixDatabase::DeleteDepartment(int departmentId)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    QSqlDatabase database = sqlDatabase();
    Statement used(database, QStringLiteral("SELECT (SELECT COUNT(*) FROM cases WHERE department_id = ?) + "
                                            "(SELECT COUNT(*) FROM projects WHERE department_id = ?)"));
    // The same id is bound twice, once for each subquery. The counts are added, so 0 cases and 2
    // projects give 2 and refuse the deletion.
    used.bind(departmentId).bind(departmentId);
    if (!used.exec() || !used.next())
        return used.failure(QStringLiteral("Checking the department"));
    if (used.integer(0) > 0)
        return CRetCode::Failure(QStringLiteral("The department still holds cases or projects."), kCodeNotEmpty);
    // m_currentRole points to the caller's role in the current department; deleting that
    // department would take the ground from under the running session.
    if (m_currentRole >= 0 && m_roles[m_currentRole].departmentId == departmentId)
        return invalid(QStringLiteral("You are working in this department; change to another one first."));
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement remove(database, QStringLiteral("DELETE FROM departments WHERE id = ?"));
    remove.bind(departmentId);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the department"));
    if (CRetCode written = audit(-1, QStringLiteral("department deleted"), QString::number(departmentId)); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // The caller may have had a role in the deleted department, so the cached list is read again.
    return loadRoles();
}

// Adds a form without fields; AddFormField supplies those. A case form is linked to the
// departments in the same transaction, while a project form gets no such links. form.id is set
// only after the commit.
CRetCode CFennixDatabase::AddForm(CFormProperties &form)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(form.name, QStringLiteral("form")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("forms"), QStringLiteral("name_fold"), form.name, -1))
        return taken(QStringLiteral("form"), form.name);
    // GetProjectFormId gives a negative number when there is no project form, so this lets the
    // first one in and refuses a second.
    if (form.isProjectForm && GetProjectFormId() >= 0)
        return invalid(QStringLiteral("The database has a project form already."));
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement add(database, QStringLiteral("INSERT INTO forms (name, name_fold, is_project_form) VALUES (?, ?, ?) RETURNING id"));
    add.bind(form.name.trimmed()).bind(folded(form.name.trimmed())).bind(form.isProjectForm);
    if (!add.exec() || !add.next())
        return add.failure(QStringLiteral("Adding the form"));
    const int id = add.integer(0);
    // A new case form may be used in every department until the administrator narrows it down.
    if (!form.isProjectForm) {
        Statement departments(database, QStringLiteral("INSERT INTO form_departments (form_id, department_id) "
                                                       "SELECT CAST(? AS INTEGER), id FROM departments"));
        // With no departments yet the SELECT yields no rows and the INSERT adds none, which is no
        // error; AddDepartment makes the links from the other side later.
        departments.bind(id);
        if (!departments.exec())
            return departments.failure(QStringLiteral("Giving the form its departments"));
    }
    if (CRetCode written = audit(-1, QStringLiteral("form added"), form.name); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    form.id = id;
    return CRetCode::Success();
}

// Changes the name only; cases and fields refer to the form by id and are not touched. The form's
// own id is excepted from the name check, so a new spelling that folds to the same text is
// accepted.
CRetCode CFennixDatabase::RenameForm(int formId, const QString &name)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(name, QStringLiteral("form")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    if (nameTaken(database, QStringLiteral("forms"), QStringLiteral("name_fold"), name, formId))
        return taken(QStringLiteral("form"), name);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement change(database, QStringLiteral("UPDATE forms SET name = ?, name_fold = ? WHERE id = ?"));
    change.bind(name.trimmed()).bind(folded(name.trimmed())).bind(formId);
    if (!change.exec())
        return change.failure(QStringLiteral("Renaming the form"));
    if (CRetCode written = audit(-1, QStringLiteral("form renamed"), name); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Refuses while a case uses the form, and refuses the project form even when no case does.
CRetCode CFennixDatabase::DeleteForm(int formId)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    Statement used(sqlDatabase(), QStringLiteral("SELECT COUNT(*) FROM cases WHERE form_id = ?"));
    used.bind(formId);
    if (!used.exec() || !used.next())
        return used.failure(QStringLiteral("Checking the form"));
    if (used.integer(0) > 0)
        return CRetCode::Failure(QStringLiteral("Cases still use this form."), kCodeNotEmpty);
    // Cases are not what uses the project form, so the count above says nothing about it and it
    // needs this check of its own.
    if (formId == GetProjectFormId())
        return invalid(QStringLiteral("The project form cannot be deleted."));
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement remove(database, QStringLiteral("DELETE FROM forms WHERE id = ?"));
    remove.bind(formId);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the form"));
    if (CRetCode written = audit(-1, QStringLiteral("form deleted"), QString::number(formId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Appends a field to the form. The field is committed first and its choices follow through
// SetFieldOptions, so an error from the choices means that the field exists already and `field`
// carries its id.
CRetCode CFennixDatabase::AddFormField(int formId, CControl &field)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(field.GetName(), QStringLiteral("field")); !problem.isEmpty())
        return invalid(problem);
    // The case's own fields answer to these names in searches; a form field cannot take them.
    if (isFixedField(field.GetName().trimmed()))
        return invalid(QStringLiteral("'%1' is the name of a case property; choose another field name.").arg(field.GetName()));
    QSqlDatabase database = sqlDatabase();
    Statement same(database, QStringLiteral("SELECT COUNT(*) FROM form_fields WHERE form_id = ? AND name = ?"));
    // A field name has to be unique within its form only; two forms may each have a field of the
    // same name. The comparison is with the trimmed name itself, not a folded one.
    same.bind(formId).bind(field.GetName().trimmed());
    if (!same.exec() || !same.next())
        return same.failure(QStringLiteral("Checking the field"));
    if (same.integer(0) > 0)
        return taken(QStringLiteral("field"), field.GetName());
    // The new field goes last: positions 0, 1 and 4 give 5. In a form without fields MAX is NULL,
    // NULL + 1 stays NULL, and COALESCE turns it into 0.
    Statement position(database, QStringLiteral("SELECT COALESCE(MAX(position) + 1, 0) FROM form_fields WHERE form_id = ?"));
    position.bind(formId);
    if (!position.exec() || !position.next())
        return position.failure(QStringLiteral("Placing the field"));
    const int next = position.integer(0);
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement add(database, QStringLiteral("INSERT INTO form_fields (form_id, name, field_type, position, show_in_form, "
                                           "show_in_search, match_flag, in_title, title_fallback) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    add.bind(formId).bind(field.GetName().trimmed()).bind(field.GetType()).bind(next).bind(field.IsShownInForm())
        .bind(field.IsShownInSearch()).bind(field.GetMatchFlag()).bind(field.IsInTitle()).bind(field.IsTitleFallback());
    if (!add.exec() || !add.next())
        return add.failure(QStringLiteral("Adding the field"));
    const int id = add.integer(0);
    if (CRetCode written = audit(-1, QStringLiteral("field added"), field.GetName()); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // Set before the choices are stored, since SetFieldOptions is called with the field's new id.
    field.SetFieldId(id);
    field.SetFormId(formId);
    field.SetPosition(next);
    // The choices, with a row of their own.
    if (!field.GetOptions().isEmpty()) {
        // Called after the commit because SetFieldOptions opens a transaction of its own.
        if (CRetCode options = SetFieldOptions(field.GetFieldId(), field.GetOptions()); !options)
            return options;
        // SetFieldOptions takes its list as const and cannot hand back the ids of new choices, so
        // the stored field is read and its options copied. Without the ids, a later save of this
        // object would add the same choices again and remove the first ones.
        CControlList fields;
        formFields(formId, fields);
        if (const CControl *stored = fields.Find(field.GetName().trimmed()))
            field.SetOptions(stored->GetOptions());
    }
    return CRetCode::Success();
}

// Writes all properties of the field, including the position, exactly as the object holds them, so
// the caller should start from a field that was read in full. The choices are left alone;
// SetFieldOptions changes those.
CRetCode CFennixDatabase::UpdateFormField(const CControl &field)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(field.GetName(), QStringLiteral("field")); !problem.isEmpty())
        return invalid(problem);
    // The same rule as in AddFormField, repeated here because a renaming could otherwise bring in
    // a reserved name.
    if (isFixedField(field.GetName().trimmed()))
        return invalid(QStringLiteral("'%1' is the name of a case property; choose another field name.").arg(field.GetName()));
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement change(database, QStringLiteral("UPDATE form_fields SET name = ?, field_type = ?, position = ?, show_in_form = ?, "
                                                   "show_in_search = ?, match_flag = ?, in_title = ?, title_fallback = ? WHERE id = ?"));
    // The binds follow the order of the columns in the statement, with the id last for the WHERE
    // clause.
    change.bind(field.GetName().trimmed()).bind(field.GetType()).bind(field.GetPosition()).bind(field.IsShownInForm())
        .bind(field.IsShownInSearch()).bind(field.GetMatchFlag()).bind(field.IsInTitle()).bind(field.IsTitleFallback())
        .bind(field.GetFieldId());
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the field"));
    if (CRetCode written = audit(-1, QStringLiteral("field changed"), field.GetName()); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

CRetCode CFennixDatabase::DeleteFormField(int fieldId)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement remove(database, QStringLiteral("DELETE FROM form_fields WHERE id = ?"));
    remove.bind(fieldId);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Deleting the field"));
    // Only the id is known here, as the field is not read before it goes, so the entry records the
    // number and not the name.
    if (CRetCode written = audit(-1, QStringLiteral("field deleted"), QString::number(fieldId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// `options` is the complete new list: its order becomes the order of the choices, and what it
// leaves out is deleted. With 11, 12 and 13 stored, passing 13 and a new choice puts 13 at
// position 0, adds the new one, say as 14, at position 1, and removes 11 and 12.
CRetCode CFennixDatabase::SetFieldOptions(int fieldId, const QList<CControlOption> &options)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    // Options keep their ids (stored values refer to them); new ones are added, missing ones removed.
    QList<int> kept;
    for (int position = 0; position < options.size(); ++position) {
        const CControlOption &option = options[position];
        // Checked inside the loop, when earlier choices may have been written already; returning
        // before the commit keeps a bad third choice from leaving the first two changed.
        if (option.text.isEmpty() || option.text.size() > kMaxNameLength)
            return invalid(QStringLiteral("A choice needs a text of at most %1 characters.").arg(kMaxNameLength));
        // A negative id marks a new choice. For a known one, field_id stands in the WHERE clause
        // too, so an id that belongs to another field changes nothing there.
        if (option.id >= 0) {
            Statement change(database, QStringLiteral("UPDATE field_options SET text = ?, position = ? WHERE id = ? AND field_id = ?"));
            change.bind(option.text).bind(position).bind(option.id).bind(fieldId);
            if (!change.exec())
                return change.failure(QStringLiteral("Changing a choice"));
            kept << option.id;
        } else {
            Statement add(database, QStringLiteral("INSERT INTO field_options (field_id, text, position) VALUES (?, ?, ?) RETURNING id"));
            add.bind(fieldId).bind(option.text).bind(position);
            if (!add.exec() || !add.next())
                return add.failure(QStringLiteral("Adding a choice"));
            kept << add.integer(0);
        }
    }
    QString removeSql = QStringLiteral("DELETE FROM field_options WHERE field_id = ?");
    // An empty list must delete every choice of the field, and "NOT IN ()" is not valid standard
    // SQL, so the condition is added only when there are ids to keep.
    if (!kept.isEmpty())
        removeSql += QStringLiteral(" AND id NOT IN (%1)").arg(placeholders(kept.size()));
    Statement remove(database, removeSql);
    remove.bind(fieldId);
    // The ids are bound after the field's id, one for each placeholder, in the order in which the
    // marks stand in the text.
    for (int id : kept)
        remove.bind(id);
    if (!remove.exec())
        return remove.failure(QStringLiteral("Removing choices"));
    if (CRetCode written = audit(-1, QStringLiteral("choices changed"), QString::number(fieldId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Replaces the whole set of departments that may use the form: the old links are deleted and the
// given ones inserted. An empty list leaves the form with no department. One transaction covers
// both steps, so a failed insert does not leave the links cleared.
CRetCode CFennixDatabase::SetFormDepartments(int formId, const QList<int> &departmentIds)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement clear(database, QStringLiteral("DELETE FROM form_departments WHERE form_id = ?"));
    clear.bind(formId);
    if (!clear.exec())
        return clear.failure(QStringLiteral("Changing the form's departments"));
    for (int departmentId : departmentIds) {
        Statement add(database, QStringLiteral("INSERT INTO form_departments (form_id, department_id) VALUES (?, ?)"));
        add.bind(formId).bind(departmentId);
        if (!add.exec())
            return add.failure(QStringLiteral("Changing the form's departments"));
    }
    if (CRetCode written = audit(-1, QStringLiteral("form departments changed"), QString::number(formId)); !written)
        return written;
    return transaction.commit() ? CRetCode::Success() : transaction.failure();
}

// Changes the word that the database uses for a case. It is kept twice, in db_info and in the
// engine's m_caseExpression, and the two are changed in that order.
CRetCode CFennixDatabase::SetCaseExpression(const QString &expression)
{
    if (CRetCode allowed = requireRight(RightFullAdministration); !allowed)
        return allowed;
    if (const QString problem = checkName(expression, QStringLiteral("case word")); !problem.isEmpty())
        return invalid(problem);
    QSqlDatabase database = sqlDatabase();
    Transaction transaction(database);
    if (!transaction.isOpen())
        return transaction.failure();
    Statement change(database, QStringLiteral("UPDATE db_info SET value = ? WHERE name = ?"));
    // db_info holds named values, one per row; this changes the row of that name and does not
    // create it.
    change.bind(expression.trimmed()).bind(QStringLiteral("case_expression"));
    if (!change.exec())
        return change.failure(QStringLiteral("Changing the word for a case"));
    if (CRetCode written = audit(-1, QStringLiteral("case word changed"), expression); !written)
        return written;
    if (!transaction.commit())
        return transaction.failure();
    // Done only after the commit, so the engine never shows a word that the database did not
    // accept. It is trimmed in the same way as the stored value.
    m_engine.m_caseExpression = expression.trimmed();
    return CRetCode::Success();
}
