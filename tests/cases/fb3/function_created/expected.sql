/* FUNCTION F_LINE_TOTAL: needs Firebird 3 */
/* FUNCTION F_TOTAL_OF: needs Firebird 3 */
/* FUNCTION F_TWICE: needs Firebird 3 */
